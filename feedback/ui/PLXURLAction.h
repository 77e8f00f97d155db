#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// A "quelmfeedback" link checked and turned into the stored object it names (entity name and remote
// identifier): "new?projectID=P&bundleID=B", "newSurvey?id=F" and "continueSurvey?id=R".
//
//     if (PLXURLAction::validateURL(url))
//         open(PLXURLAction::actionWithURL(url)->entityName(), *action->entityID());
class PLXURLAction : public vyra::Object {
public:
    static constexpr const char* kScheme = "quelmfeedback";
    static constexpr const char* kNewAction = "new";
    static constexpr const char* kNewSurveyAction = "newSurvey";
    static constexpr const char* kContinueSurveyAction = "continueSurvey";
    // The area keyword of a report about an app from outside the system.
    static constexpr const char* kThirdPartyArea = "dediz:3rdpartyapps";

    static std::shared_ptr<PLXURLAction> actionWithURL(const std::string& url);
    explicit PLXURLAction(const std::string& url);
    std::string className() const override { return "PLXURLAction"; }

    // Key = value pieces of the query split at "&" and "="; a piece of other than two parts is ignored, a
    // later key replaces an earlier one, nothing is percent-decoded.
    static std::map<std::string, std::string> queryItemsForURL(const std::string& url);
    // YES only for the scheme "quelmfeedback", one of the three hosts and that host's own parameter a
    // decimal integer above 0 that fits 64 bits.
    static bool validateURL(const std::string& url);
    // Other apps start reports about themselves, and a link only opens a form still to be submitted.
    static bool willOpenForApplication(const std::string&) { return true; }
    // "quelmfeedback://ACTION?PARAM=ID", or the empty text for an action of none of the three.
    static std::string urlStringForAction(const std::string& action, int64_t entityID);
    // The area keyword for an application identifier: the third-party area outside "com.quelm.", else the
    // value in the main bundle's "bundle-mapping.json" (empty when that cannot be read).
    static std::string mappingForBundleID(const std::optional<std::string>& bundleID);

    const std::string& url() const { return m_url; }
    const std::string& action() const { return m_action; }
    int64_t projectID() const { return m_projectID; }
    const std::string& bundleID() const { return m_bundleID; }
    const std::string& entityName() const { return m_entityName; }
    const std::optional<int64_t>& entityID() const { return m_entityID; }
    std::string description() const;

private:
    std::string m_url;
    std::string m_action;
    int64_t m_projectID = 0;
    std::string m_bundleID;
    std::string m_entityName;
    std::optional<int64_t> m_entityID;
};
