/*
 * Groups the keyboard settings of a text input into plain enums and one struct that can be held
 * and copied as a value. Nothing here acts on the settings: an input starts from the member
 * initialisers and changes the fields it cares about.
 */
#pragma once

namespace vyra {

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
    ShortMessage,
    WebSearch
};
enum class KeyboardAppearance { Default, Dark, Light };
enum class ReturnKeyType {
    Default,
    Go,
    WebLookup,
    Join,
    Next,
    Route,
    Search,
    Send,
    SiteSearch,
    Done,
    EmergencyCall,
    Continue
};
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class TextAutocorrectionType { Default, No, Yes };

// How the keyboard behaves for a text input.
struct TextInputTraits {
    KeyboardType keyboardType = KeyboardType::Default;
    KeyboardAppearance keyboardAppearance = KeyboardAppearance::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    // Unlike the other enum fields here, this one does not start at its enum's first value, so
    // zeroing the struct would not give the same defaults.
    TextAutocapitalizationType autocapitalizationType = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
    bool secureTextEntry = false;
    bool enablesReturnKeyAutomatically = false;
    // Most characters (UTF-8 code points) the input takes; 0: no limit.
    size_t maximumLength = 0;
};

}
