#pragma once

#include "platform/ui/TableViewController.h"

#include <memory>

class PLXQuestion;

// What an answer editor tells the report form after each change.
class PLXBugFormChildViewControllerDelegate {
public:
    virtual ~PLXBugFormChildViewControllerDelegate() = default;
    virtual void answerDidChangeForQuestion(const std::shared_ptr<PLXQuestion>& question) = 0;
    virtual void attachedFilesDidChange() = 0;
};

// The base of the answer editors: a table that edits one answer in place and tells its delegate.
class PLXBugFormChildViewController : public vyra::TableViewController {
public:
    using TableViewController::TableViewController;
    std::string className() const override { return "PLXBugFormChildViewController"; }

    std::shared_ptr<PLXBugFormChildViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PLXBugFormChildViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

protected:
    // The first column of the split view the editor is in: in one column it holds the editor itself.
    void popFirstColumn();

private:
    std::weak_ptr<PLXBugFormChildViewControllerDelegate> m_delegate;
};
