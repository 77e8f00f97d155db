/*
 * Shows the zoom switch and adds a slider row for the maximum level. The switch is stored in the
 * watch's accessibility domain through this controller's accessor. The slider's cell reads and
 * writes the zoom domain by itself, so reload here synchronizes only the accessibility side.
 */
#include "plugins/Orlimbe/ZoomController.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

using namespace vyra;

const MethodTable& ZoomController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("ZoomController", &ListController::classMethodTable());
        t.add("zoomEnabled:", &ZoomController::zoomEnabled);
        t.add("setZoomEnabled:specifier:", &ZoomController::setZoomEnabledSpecifier);
        return t;
    }();
    return table;
}

ZoomController::ZoomController()
    : m_axDomainAccessor(WatchPrefsDomainAccessor::createForActiveWatch(AXBridge::kAccessibilityDomain))
{
}

ZoomController::~ZoomController()
{
}

void ZoomController::didCreate()
{
    // Must run after a shared pointer owns the controller, since shared_from_this fails before
    // that.
    m_defaults.start(std::static_pointer_cast<ZoomController>(shared_from_this()));
}

SpecifierList ZoomController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("ZoomSettings");
    // This row is not in the list file. It is appended before caching, so it is added once per
    // load and stays last.
    auto slider = Specifier::create({}, nullptr, {}, {}, {}, CellType::StaticText);
    // The inner cast goes down to the concrete class, from which the conversion to MethodTarget is
    // then made.
    slider->setTarget(
        std::static_pointer_cast<MethodTarget>(std::static_pointer_cast<ZoomController>(shared_from_this())));
    // The cell class is found by name, so the string must equal the name registered for the
    // bundle.
    slider->setCellClass("ZoomLabeledSliderCell");
    slider->setIdentifier(kMaxZoomLevelRowID);
    rows.push_back(slider);
    setCachedSpecifiers(rows);
    return rows;
}

// The table is reloaded even if synchronizing fails, since the result is dropped.
void ZoomController::reload()
{
    (void)m_axDomainAccessor->synchronize();
    reloadTableIfLoaded();
}

void ZoomController::viewDidLoad()
{
    ListController::viewDidLoad();
    reload();
}

void ZoomController::setPindleAxPrefForKey(const Value& value, const std::string& key)
{
    AXBridge::writePindlePref(*m_axDomainAccessor, value, key);
}

Value ZoomController::zoomEnabled(Specifier&)
{
    return Value(m_axDomainAccessor->boolForKey("KwellinEnabled"));
}

void ZoomController::setZoomEnabledSpecifier(const Value& value, Specifier&)
{
    setPindleAxPrefForKey(value, "KwellinEnabled");
    // Posted after the write so that observers read the new state.
    EventCenter::defaultCenter().post(AXBridge::kReloadNotification);
}
