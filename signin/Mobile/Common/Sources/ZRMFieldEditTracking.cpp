/*
 * Works out what a text field would hold after a requested change, remembers that text and caret
 * per field, and writes them back when the field shows something else. A change request goes
 * through changeExceedsLength and acceptChange, and checkTextFields later compares the fields with
 * the accepted texts. Undo and redo swap the whole text of the field last passed to beginEditing,
 * so that call has to come first. Ranges and carets are byte offsets into UTF-8 text, while length
 * limits count code points.
 */
#include "signin/Mobile/Common/Sources/ZRMFieldEditTracking.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UndoManager.h"

#include <algorithm>

namespace {

// The field's text with the range (clamped to it) replaced.
std::string changedText(const vyra::TextField& field, vyra::TextRange range, const std::string& replacement)
{
    auto text = field.text();
    // Both ends are clamped because std::string::replace throws for a start past the end: for
    // "abc" and the range {2, 5}, start is 2 and one byte is replaced.
    size_t start = std::min(range.location, text.size());
    text.replace(start, std::min(range.length, text.size() - start), replacement);
    return text;
}

}

size_t ZRMFieldEditTracking::characterCount(const std::string& text)
{
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "é" (C3 A9) counts as
    // one.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::string ZRMFieldEditTracking::firstCharacters(const std::string& text, size_t count)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // The cut falls on the first byte of the character after the last one wanted, so no
        // character is split. For "aéb" and a count of 2, it stops at "b", index 3, and returns
        // "aé".
        if (seen == count)
            return text.substr(0, i);
        ++seen;
    }
    return text;
}

bool ZRMFieldEditTracking::changeExceedsLength(
    const vyra::TextField& field, vyra::TextRange range, const std::string& replacement, size_t limit)
{
    return characterCount(changedText(field, range, replacement)) > limit;
}

void ZRMFieldEditTracking::acceptChange(
    const vyra::TextField& field, bool isAccountField, vyra::TextRange range, const std::string& replacement)
{
    auto text = changedText(field, range, replacement);
    // The caret lands behind the inserted text: replacing {1, 2} in "abcd" with "X" accepts "aXd"
    // with the caret at 2. The field must still hold its old text when this runs.
    auto caret = static_cast<uint32_t>(std::min(range.location, field.text().size()) + replacement.size());
    if (isAccountField) {
        accountNameText = std::move(text);
        accountNameFieldCursorPosition = caret;
    } else {
        passwordText = std::move(text);
        passwordFieldCursorPosition = caret;
    }
}

void ZRMFieldEditTracking::acceptClear(bool isAccountField)
{
    if (isAccountField) {
        accountNameText = std::string();
        accountNameFieldCursorPosition = 0;
    } else {
        passwordText = std::string();
        passwordFieldCursorPosition = 0;
    }
}

void ZRMFieldEditTracking::beginEditing(vyra::TextField& field, bool isAccountField)
{
    undoRedoField = isAccountField ? kUndoRedoAccount : kUndoRedoPassword;
    textFieldValueBeforeEditing = field.text();
    field.undoManager()->setLevelsOfUndo(1);
}

namespace {

void showAccepted(vyra::TextField* field, const std::optional<std::string>& accepted, uint32_t caret)
{
    // A field that already shows the accepted text is left alone, so the user's caret or selection
    // does not move.
    if (!field || ZRMFieldEditTracking::sameText(field->text(), accepted))
        return;
    field->setText(accepted.value_or(""));
    // A caret past the accepted text stays where setting the text put it.
    if (accepted.value_or("").size() >= caret)
        field->setSelectedRange({ caret, 0 });
}

}

void ZRMFieldEditTracking::checkTextFields(vyra::TextField* accountField, vyra::TextField* passwordField) const
{
    showAccepted(accountField, accountNameText, accountNameFieldCursorPosition);
    showAccepted(passwordField, passwordText, passwordFieldCursorPosition);
}

void ZRMFieldEditTracking::undo(vyra::TextField* accountField, vyra::TextField* passwordField)
{
    auto* field = undoRedoField == kUndoRedoAccount ? accountField
        : undoRedoField == kUndoRedoPassword        ? passwordField
                                                    : nullptr;
    if (!field || sameText(field->text(), textFieldValueBeforeEditing))
        return;
    // The shown text is saved for redo, and the accepted text is changed before the field is.
    // Otherwise checkTextFields would see a mismatch and take the undo back.
    textFieldValueAfterEditing = field->text();
    (undoRedoField == kUndoRedoAccount ? accountNameText : passwordText) = textFieldValueBeforeEditing;
    field->setText(textFieldValueBeforeEditing.value_or(""));
}

void ZRMFieldEditTracking::redo(vyra::TextField* accountField, vyra::TextField* passwordField)
{
    auto* field = undoRedoField == kUndoRedoAccount ? accountField
        : undoRedoField == kUndoRedoPassword        ? passwordField
                                                    : nullptr;
    // Without an undo before it there is nothing to bring back; going on would empty the field.
    if (!field || !textFieldValueAfterEditing || sameText(field->text(), textFieldValueAfterEditing))
        return;
    // Mirrors undo: the text being replaced becomes the one a further undo returns to.
    textFieldValueBeforeEditing = field->text();
    (undoRedoField == kUndoRedoAccount ? accountNameText : passwordText) = textFieldValueAfterEditing;
    field->setText(textFieldValueAfterEditing.value_or(""));
}

void ZRMFieldEditTracking::clear()
{
    accountNameText.reset();
    passwordText.reset();
    textFieldValueBeforeEditing.reset();
    textFieldValueAfterEditing.reset();
}

void ZRMFieldEditTracking::observeUndoNotices(
    const std::shared_ptr<vyra::Object>& owner, std::function<void()> didUndo, std::function<void()> didRedo)
{
    // The callbacks are stored in the registration, so they should not hold the owner strongly;
    // observeUndoNoticesOf passes weak references for this reason.
    auto& center = vyra::EventCenter::defaultCenter();
    center.addObserver(
        owner, vyra::kUndoManagerDidUndoChangeNotification, [didUndo = std::move(didUndo)](const auto&) { didUndo(); });
    center.addObserver(
        owner, vyra::kUndoManagerDidRedoChangeNotification, [didRedo = std::move(didRedo)](const auto&) { didRedo(); });
}
