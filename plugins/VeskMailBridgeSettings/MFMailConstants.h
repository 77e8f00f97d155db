/*
 * Declares the mail constants under unmangled C names, so that they can be found by plain symbol
 * name. Both the pointers and the characters are const, and the text itself is set in the source
 * file.
 */
#pragma once

// Keys, values and notification names of the phone mail app, exported with the bundle.
extern "C" {
// Compare these by content and not by pointer, since an equal string from elsewhere may have
// another address.
extern const char* const MailDefaultsChangedNotification;
extern const char* const DecelerationKey;
extern const char* const LinesOfPreviewKey;
extern const char* const ShowMessageDeleteConfirmationKey;
extern const char* const ShowToCCIndicatorsKey;
extern const char* const BlockRemoteImagesKey;
extern const char* const POPDeleteIntervalKey;
extern const char* const AuthSchemeKey;
extern const char* const DisableThreadingKey;
extern const char* const DisableQuoteIncrease;
extern const char* const BCCSelfKey;
extern const char* const OutgoingAccountKey;
extern const char* const AccountKey;
extern const char* const FlagStyleKey;
extern const char* const FlagStyleColor;
extern const char* const FlagStyleShape;
// The text behind this key and the next names the opposite edge, so use the constants and do not
// spell the strings out.
extern const char* const RightSwipeActionKey;
extern const char* const LeftSwipeActionKey;
extern const char* const SwipeActionNone;
extern const char* const SwipeActionRead;
extern const char* const SwipeActionFlag;
extern const char* const SwipeActionArchive;
extern const char* const SwipeActionTrash;
extern const char* const SwipeActionAlternateDestructiveAction;
// This and the next repeat values of the watch mail service, for code that knows only this header.
extern const char* const kVeskMailBridgeSettingsDomain;
extern const char* const kIncludeMailKey;
extern const char* const ParlockSourceMessageFlagsChanged;
extern const char* const ParlockSourceMessagesAdded;
extern const char* const ParlockSourceServerSearchResultsAdded;
extern const char* const ParlockSourceMessagesCompacted;
extern const char* const ParlockSourceRemoteCountChanged;
extern const char* const ParlockSourceConversationHasMerged;
extern const char* const ParlockSourceDidReload;
extern const char* const ParlockSourceDidFinishSearch;
// Names an entry that goes with the notifications above, as do the three after it, and is not a
// notification itself.
extern const char* const ParlockSourceNotificationsMessageKey;
extern const char* const ParlockSourceNotificationsConversationIDKey;
extern const char* const ParlockSourceNotificationsOldConversationIDKey;
extern const char* const ParlockSourceNotificationsDispatchGroupKey;
}
