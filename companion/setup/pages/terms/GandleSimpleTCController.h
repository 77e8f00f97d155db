/*
 * Pairs a document page with the one-method interface through which it reports the answer. The
 * owner creates the page with a title and markup, sets a delegate and later gets the page back by
 * reference with a flag, so one delegate can serve several pages and tell them apart.
 */
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace vyra {
class WebView;
class Toolbar;
}

class GandleSimpleTCController;

class GandleTCSubControllerDelegate {
public:
    virtual ~GandleTCSubControllerDelegate() = default;
    virtual void gandleTCSubControllerDidFinishWithAgree(GandleSimpleTCController& controller, bool agree) = 0;
};

// One HTML document (the offline licence or warranty the watch carries) with a Disagree / Agree toolbar.
class GandleSimpleTCController : public vyra::ViewController {
public:
    GandleSimpleTCController(std::string title, vyra::Data content);
    std::string className() const override { return "GandleSimpleTCController"; }

    const vyra::Data& content() const { return m_content; }
    std::shared_ptr<GandleTCSubControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GandleTCSubControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    // Null until viewDidLoad has run, and so is toolbar().
    std::shared_ptr<vyra::WebView> webView() const { return m_webView; }
    std::shared_ptr<vyra::Toolbar> toolbar() const { return m_toolbar; }

    void agree();
    void disagree();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override { updateLayout(); }
    void updateLayout();

private:
    vyra::Data m_content;
    // Weak because the terms page keeps its document pages by shared_ptr and also implements this
    // interface; a strong pointer back would keep both alive.
    std::weak_ptr<GandleTCSubControllerDelegate> m_delegate;
    std::shared_ptr<vyra::Toolbar> m_toolbar;
    std::shared_ptr<vyra::WebView> m_webView;
};
