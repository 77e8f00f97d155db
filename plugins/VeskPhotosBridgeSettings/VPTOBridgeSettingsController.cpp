#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeSettingsController.h"

#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

#include <algorithm>
#include <cstdio>

using namespace vyra;

namespace {

// Fills the format's arguments in order: "%.1f"-like reals and "%lu"/"%u" counts.
std::string fillFormat(const std::string& format, const std::vector<double>& reals, const std::vector<uint64_t>& counts)
{
    std::string out;
    size_t real = 0, count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        size_t end = format.find_first_of("fu%", i + 1);
        if (end == std::string::npos) {
            out += format.substr(i);
            break;
        }
        std::string spec = format.substr(i, end - i + 1);
        char text[64] = "";
        if (format[end] == '%')
            std::snprintf(text, sizeof text, "%%");
        else if (format[end] == 'f' && real < reals.size())
            std::snprintf(text, sizeof text, spec.c_str(), reals[real++]);
        else if (format[end] == 'u' && count < counts.size())
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(counts[count++]));
        out += text;
        i = end;
    }
    return out;
}

}

const MethodTable& VPTOBridgeSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VPTOBridgeSettingsController", &CompanionPaneController::classMethodTable());
        t.add("amount:", &VPTOBridgeSettingsController::amount);
        return t;
    }();
    return table;
}

VPTOBridgeSettingsController::VPTOBridgeSettingsController() = default;

SpecifierList VPTOBridgeSettingsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows;
    m_amountGroupSpecifier = Specifier::groupSpecifierWithIdentifier("2", vptoString("AMOUNT_SECTION_TITLE"));
    if (settingsMode() != kNotificationsOnly) {
        auto self = std::static_pointer_cast<VPTOBridgeSettingsController>(shared_from_this());
        auto row = Specifier::create(
            vptoString("AMOUNT_SPECIFIER_TITLE"), self, {}, "amount:", "VPTOBridgeAmountChooser", CellType::Link);
        row->setIdentifier("AMOUNT");
        rows = { m_amountGroupSpecifier, row };
    }
    setCachedSpecifiers(rows);
    return rows;
}

Value VPTOBridgeSettingsController::amount(Specifier&)
{
    std::string text = VPTOBridgeAmountChooser::sizeAmount(VPTOPrefsSyncCount());
    if (VPTOFileLoggingEnabled())
        VPTOFileLog(7, "amount: " + text);
    return Value(text);
}

double VPTOBridgeSettingsController::freeGigabytes(double deviceGB, double megabytes)
{
    return std::max(0.0, deviceGB - megabytes / 1024);
}

std::string VPTOBridgeSettingsController::amountFooterText(
    uint64_t photoCount, uint64_t bytes, uint64_t missing, double deviceGB)
{
    double megabytes = double(bytes) / 1048576.0;
    if (missing != 0) {
        uint64_t copied = photoCount > missing ? photoCount - missing : 0;
        if (photoCount == 1)
            return fillFormat(
                vptoString("AMOUNT_SPECIFIER_FOOTER_WITH_DISK_PRESSURE_SINGULAR"), { megabytes }, { copied });
        return fillFormat(
            vptoString("AMOUNT_SPECIFIER_FOOTER_WITH_DISK_PRESSURE"), { megabytes }, { photoCount, copied });
    }
    return fillFormat(vptoString("AMOUNT_SPECIFIER_FOOTER"), { megabytes, freeGigabytes(deviceGB, megabytes) }, {});
}
