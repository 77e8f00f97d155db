#pragma once

#include "platform/foundation/ResourceBundle.h"

#include <memory>
#include <mutex>
#include <string>

namespace vyra {

// A plug-in's hold on its own bundle and strings table: the bundle is found by its identifier until the
// host (or a test) names the folder it opened.
class PlugInBundleReference {
public:
    PlugInBundleReference(std::string identifier, std::string stringsTable);

    std::shared_ptr<ResourceBundle> bundle();
    void setBundle(std::shared_ptr<ResourceBundle> bundle);
    // The text of a key of the table; the key itself when the table (or the bundle) lacks it.
    std::string localizedString(const std::string& key);

private:
    std::string m_identifier;
    std::string m_stringsTable;
    std::mutex m_mutex;
    std::shared_ptr<ResourceBundle> m_bundle;
};

}
