#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

class KVSRemotePasscodeInstructionViewController;

// The actions the phone asks the watch to perform, and the passcode types sent with them.
enum KVSRemotePasscodeAction : int32_t {
    KVSRemotePasscodeActionCancel = 0,
    KVSRemotePasscodeActionCreate = 1,
    KVSRemotePasscodeActionChange = 2,
    KVSRemotePasscodeActionRemove = 3,
    KVSRemotePasscodeActionEnableUnlock = 4,
};

class KVSRemotePasscodeViewControllerDelegate {
public:
    virtual ~KVSRemotePasscodeViewControllerDelegate() = default;
    virtual void remotePasscodeViewControllerDidCancel(KVSRemotePasscodeInstructionViewController&) = 0;
};

// The word of an action in the instruction texts ("CREATE"...); empty for a cancel.
std::string KVSRemotePasscodeActionWord(int32_t action);

// What the user does on the watch while a remote action runs: a title, one centred text and Cancel.
class KVSRemotePasscodeInstructionViewController : public vyra::ViewController {
public:
    explicit KVSRemotePasscodeInstructionViewController(int32_t action, vyra::ResourceBundlePtr bundle);
    std::string className() const override { return "KVSRemotePasscodeInstructionViewController"; }
    void didCreate();

    int32_t action() const { return m_action; }
    std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<vyra::Label> instructionLabel() const { return m_instructionLabel; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void cancel();

private:
    std::string text(const std::string& key) const;

    int32_t m_action;
    std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> m_delegate;
    std::shared_ptr<vyra::Label> m_instructionLabel;
    vyra::ResourceBundlePtr m_bundle;
};

// The modal container of the instruction screen during a remote action.
class KVSRemotePasscodeViewController : public vyra::NavigationController {
public:
    static std::shared_ptr<KVSRemotePasscodeViewController> createWithAction(
        int32_t action, vyra::ResourceBundlePtr bundle);
    std::string className() const override { return "KVSRemotePasscodeViewController"; }

    std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> passcodeDelegate() const { return m_passcodeDelegate; }
    void setPasscodeDelegate(std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> delegate);
    const std::shared_ptr<KVSRemotePasscodeInstructionViewController>& instructionController() const
    {
        return m_instructionController;
    }

private:
    std::weak_ptr<KVSRemotePasscodeViewControllerDelegate> m_passcodeDelegate;
    std::shared_ptr<KVSRemotePasscodeInstructionViewController> m_instructionController;
};
