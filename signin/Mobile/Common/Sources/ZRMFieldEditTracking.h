#pragma once

#include "platform/ui/AttributedString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {
class Object;
class TextField;
}

// The edit tracking every owner of an account and a password field keeps: the text and caret each field last
// accepted through a change request, which the field is made to show again after every text change (so a change
// that bypassed the request is reverted), and the one-level undo and redo back to the text from the start of the
// current editing. Absent and empty texts count alike.
struct ZRMFieldEditTracking {
    enum UndoRedoField { kUndoRedoNone = 0, kUndoRedoAccount = 1, kUndoRedoPassword = 2 };

    std::optional<std::string> textFieldValueBeforeEditing;
    std::optional<std::string> textFieldValueAfterEditing;
    int undoRedoField = kUndoRedoNone;
    std::optional<std::string> accountNameText;
    std::optional<std::string> passwordText;
    uint32_t accountNameFieldCursorPosition = 0;
    uint32_t passwordFieldCursorPosition = 0;

    // The field's text with the range replaced becomes the accepted text of that field.
    void acceptChange(
        const vyra::TextField& field, bool isAccountField, vyra::TextRange range, const std::string& replacement);
    void acceptClear(bool isAccountField);
    void beginEditing(vyra::TextField& field, bool isAccountField);
    // Either field may be absent.
    void checkTextFields(vyra::TextField* accountField, vyra::TextField* passwordField) const;
    void undo(vyra::TextField* accountField, vyra::TextField* passwordField);
    void redo(vyra::TextField* accountField, vyra::TextField* passwordField);
    void clear();

    // The owner hears every undo manager's did-undo and did-redo notices until it goes away.
    static void observeUndoNotices(
        const std::shared_ptr<vyra::Object>& owner, std::function<void()> didUndo, std::function<void()> didRedo);
    // The same for an owner whose undoManagerDidUndo and undoManagerDidRedo handle them.
    template <typename Owner> static void observeUndoNoticesOf(const std::shared_ptr<Owner>& owner)
    {
        std::weak_ptr<Owner> weakOwner = owner;
        observeUndoNotices(
            owner,
            [weakOwner] {
                if (auto alive = weakOwner.lock())
                    alive->undoManagerDidUndo();
            },
            [weakOwner] {
                if (auto alive = weakOwner.lock())
                    alive->undoManagerDidRedo();
            });
    }

    // Whether the change would make the field's text longer than `limit` characters.
    static bool changeExceedsLength(
        const vyra::TextField& field, vyra::TextRange range, const std::string& replacement, size_t limit);
    // Characters (code points) of a UTF-8 text, and its first `count` of them.
    static size_t characterCount(const std::string& text);
    static std::string firstCharacters(const std::string& text, size_t count);

    static bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b)
    {
        return a.value_or("") == b.value_or("");
    }
};
