#pragma once

namespace vyra {

// The page format the account and terms services send: a property list (XML or binary) whose top-level
// dictionary describes one object model.
//
//   format      "vyra.remotepages"            (required)
//   action      "push" | "present" | "replace" | "pop" (the action signal; default "push")
//   clientInfo  dictionary handed to the app as it is
//   postback    dictionary; its property-list form is the body a "post" link sends back
//   pages       array of page dictionaries:
//       identifier, title, navigationTitle   strings
//       default                              bool (default YES): a default page of the model
//       elements   array of { type: "text" | "detail" | "html" | "link" | "button",
//                             text, html, url (relative to the document), httpMethod, name }
//       leftButton, rightButton              { name, title }: bar buttons that press a named button
struct RemotePageFormat {
    static constexpr const char* kFormatName = "vyra.remotepages";
    static constexpr const char* kFormatKey = "format";
    static constexpr const char* kActionKey = "action";
    static constexpr const char* kClientInfoKey = "clientInfo";
    static constexpr const char* kPostbackKey = "postback";
    static constexpr const char* kPagesKey = "pages";
    static constexpr const char* kIdentifierKey = "identifier";
    static constexpr const char* kTitleKey = "title";
    static constexpr const char* kNavigationTitleKey = "navigationTitle";
    static constexpr const char* kDefaultKey = "default";
    static constexpr const char* kElementsKey = "elements";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kTextKey = "text";
    static constexpr const char* kHtmlKey = "html";
    static constexpr const char* kUrlKey = "url";
    static constexpr const char* kHttpMethodKey = "httpMethod";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kLeftButtonKey = "leftButton";
    static constexpr const char* kRightButtonKey = "rightButton";
    // The content type of the format over HTTP.
    static constexpr const char* kContentType = "application/x-plist";
};

}
