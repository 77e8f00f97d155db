/*
 * Loads the rows of the list file "Sounds" and ties the volume slider, the haptic slider and the
 * mute switch to one proxy volume controller. A change by the user goes through a setter to the
 * controller; a change of the watch comes back through the delegate callbacks to the update
 * methods, which read the controller again. The three rows found while loading are kept, so the
 * update methods can reach them and return early while they are null. Prominent haptics take
 * another path, through AlertToneCatalog.
 */
#include "companion/settings/BRVSoundsController.h"

#include "companion/settings/BRVPaneRegistration.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/CompanionPalette.h"

using namespace vyra;

namespace {

BRVCreatedPaneRegistrar<BRVSoundsController> s_registrar("BRVSoundsController");

// A picture missing from the folder stays null here instead of being dereferenced.
ImagePtr flat(const ImagePtr& image, Color color)
{
    return image ? image->imageWithTintColor(color) : nullptr;
}

}

const MethodTable& BRVSoundsController::classMethodTable()
{
    // Built once, on the first call, and shared by all instances of the pane.
    static const MethodTable table = [] {
        MethodTable t("BRVSoundsController", &ListController::classMethodTable());
        t.add("audioVolume:", &BRVSoundsController::audioVolume);
        t.add("setAudioVolume:specifier:", &BRVSoundsController::setAudioVolumeSpecifier);
        t.add("hapticIntensity:", &BRVSoundsController::hapticIntensity);
        t.add("setHapticIntensity:specifier:", &BRVSoundsController::setHapticIntensitySpecifier);
        t.add("isAudioMuted:", &BRVSoundsController::isAudioMuted);
        t.add("setAudioMuted:specifier:", &BRVSoundsController::setAudioMutedSpecifier);
        t.add("prominentHapticsEnabled:", &BRVSoundsController::prominentHapticsEnabled);
        t.add("setProminentHapticsEnabled:specifier:", &BRVSoundsController::setProminentHapticsEnabledSpecifier);
        return t;
    }();
    return table;
}

// The delegate has to be a shared pointer to the pane, which does not exist yet while the
// constructor runs, so it is set here after make_shared.
std::shared_ptr<BRVSoundsController> BRVSoundsController::create()
{
    auto pane = std::make_shared<BRVSoundsController>();
    pane->m_volumeController->setDelegate(std::static_pointer_cast<WatchVolumeControllerDelegate>(pane));
    return pane;
}

BRVSoundsController::BRVSoundsController()
    : m_volumeController(WatchProxyVolumeController::create(kAudioCategory))
{
    // Set before any row is built, because specifiers() reads this path to find the slider images.
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

SpecifierList BRVSoundsController::specifiers()
{
    // Going on with cached rows would load new ones, put the dimmed glyphs back and disable the
    // volume slider again.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("Sounds");
    // Rows are matched by identifier, so their order in the list file does not matter; a row that
    // is not in the list leaves its member unset.
    for (const auto& row : rows) {
        if (row->identifier() == kAudioSliderID)
            m_audioSlider = row;
        else if (row->identifier() == kAudioMuteSwitchID)
            m_audioMuteSwitch = row;
        else if (row->identifier() == kHapticSliderID)
            m_hapticSlider = row;
    }
    auto folder = bundleResourcePath();
    m_volumeSliderDownEnabled = Image::named("Volume-Min", folder);
    // The dimmed glyph is a tinted copy of the same picture; the highlighted one is the picture as
    // loaded.
    m_volumeSliderDownDisabled = flat(m_volumeSliderDownEnabled, CompanionPalette::accessoryColor());
    m_hapticSliderDownEnabled = Image::named("Haptic_down", folder);
    m_hapticSliderDownDisabled = flat(m_hapticSliderDownEnabled, CompanionPalette::accessoryColor());
    if (m_audioSlider) {
        m_audioSlider->setObjectProperty(kLeftImageKey, m_volumeSliderDownDisabled);
        m_audioSlider->setObjectProperty(
            kRightImageKey, flat(Image::named("Volume-Max", folder), CompanionPalette::accessoryHighlightColor()));
        // The volume slider starts disabled and is enabled by updateAudioVolumeSlider() once the
        // controller reports that volume control is available.
        m_audioSlider->setEnabled(false);
    }
    if (m_hapticSlider) {
        m_hapticSlider->setObjectProperty(kLeftImageKey, m_hapticSliderDownDisabled);
        m_hapticSlider->setObjectProperty(
            kRightImageKey, flat(Image::named("Haptic_up", folder), CompanionPalette::accessoryHighlightColor()));
    }
    if (m_audioMuteSwitch)
        m_audioMuteSwitch->setValue(Value(m_volumeController->isSystemMuted()));
    return rows;
}

void BRVSoundsController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    // Paired with endObservingVolume() in viewWillDisappear(), so the controller observes only
    // between the two calls.
    m_volumeController->beginObservingVolume();
    // The haptic glyph shows the watch's strength from the start, not only after its first change.
    updateHapticIntensitySlider();
}

void BRVSoundsController::viewWillDisappear(bool animated)
{
    ListController::viewWillDisappear(animated);
    m_volumeController->endObservingVolume();
}

Value BRVSoundsController::audioVolume(Specifier&)
{
    return Value(static_cast<double>(m_volumeController->volumeValue()));
}

void BRVSoundsController::setAudioVolumeSpecifier(const Value& value, Specifier&)
{
    // With no control available the value is dropped before it reaches the controller.
    if (!m_volumeController->isVolumeControlAvailable()) {
        // The slider moved but the watch did not: show the watch's value again.
        updateAudioVolumeSlider();
        return;
    }
    float volume = static_cast<float>(value.toReal());
    m_volumeController->setVolumeValue(volume);
    // The glyph follows the value just chosen, not one read back, so it does not depend on when
    // the controller updates its own. A volume of 0.05 keeps the dimmed glyph, 0.5 lights it.
    updateVolumeSliderWithHighlightedDownGlyph(volume > kVolumeHighlightThreshold);
    reloadSpecifier(m_audioSlider);
}

Value BRVSoundsController::hapticIntensity(Specifier&)
{
    return Value(static_cast<double>(m_volumeController->hapticIntensity()));
}

void BRVSoundsController::setHapticIntensitySpecifier(const Value& value, Specifier&)
{
    // The new strength is dropped, and reloading the row lets the getter put the controller's
    // value back over the moved slider.
    if (!m_volumeController->isVolumeControlAvailable()) {
        updateHapticIntensitySlider();
        return;
    }
    float intensity = static_cast<float>(value.toReal());
    m_volumeController->setHapticIntensity(intensity);
    updateHapticSliderWithHighlightedDownGlyph(intensity > kHapticHighlightThreshold);
    reloadSpecifier(m_hapticSlider);
}

Value BRVSoundsController::isAudioMuted(Specifier&)
{
    return Value(m_volumeController->isSystemMuted());
}

void BRVSoundsController::setAudioMutedSpecifier(const Value& value, Specifier&)
{
    // The row is not touched here; updateAudioMuteSwitch() redraws it when the controller reports
    // a new muted state.
    m_volumeController->setSystemMuted(value.toBool());
}

Value BRVSoundsController::prominentHapticsEnabled(Specifier&)
{
    // Read from the alert tone settings, not from the volume controller, so no delegate callback
    // of this pane refreshes this row.
    return Value(AlertToneCatalog::watchPrefersSalientToneAndVibration());
}

void BRVSoundsController::setProminentHapticsEnabledSpecifier(const Value& value, Specifier&)
{
    (void)AlertToneCatalog::setWatchPrefersSalientToneAndVibration(value.toBool());
}

void BRVSoundsController::updateAudioVolumeSlider()
{
    if (!m_audioSlider)
        return;
    // Availability and volume are read together, so one call brings the enabled state, the glyph
    // and the slider position in line.
    bool available = m_volumeController->isVolumeControlAvailable();
    float volume = m_volumeController->volumeValue();
    m_audioSlider->setEnabled(available);
    // Without volume control the glyph stays dimmed at any level: a volume of 0.5 lights it only
    // while the slider is enabled.
    updateVolumeSliderWithHighlightedDownGlyph(available && volume > kVolumeHighlightThreshold);
    reloadSpecifier(m_audioSlider);
}

// Unlike the volume slider, this row keeps its enabled state; only the glyph and the shown
// strength change.
void BRVSoundsController::updateHapticIntensitySlider()
{
    if (!m_hapticSlider)
        return;
    updateHapticSliderWithHighlightedDownGlyph(m_volumeController->hapticIntensity() > kHapticHighlightThreshold);
    reloadSpecifier(m_hapticSlider);
}

// Only sets the row's property. The caller has to reload the row afterwards for the new glyph to
// show.
void BRVSoundsController::updateVolumeSliderWithHighlightedDownGlyph(bool highlighted)
{
    if (m_audioSlider)
        m_audioSlider->setObjectProperty(
            kLeftImageKey, highlighted ? m_volumeSliderDownEnabled : m_volumeSliderDownDisabled);
}

void BRVSoundsController::updateHapticSliderWithHighlightedDownGlyph(bool highlighted)
{
    if (m_hapticSlider)
        m_hapticSlider->setObjectProperty(
            kLeftImageKey, highlighted ? m_hapticSliderDownEnabled : m_hapticSliderDownDisabled);
}

void BRVSoundsController::updateAudioMuteSwitch()
{
    if (!m_audioMuteSwitch)
        return;
    m_audioMuteSwitch->setValue(Value(m_volumeController->isSystemMuted()));
    reloadSpecifier(m_audioMuteSwitch);
}

bool BRVSoundsController::isVolumeGlyphHighlighted() const
{
    // Compares image pointers, not pictures, which works because the glyph setter stores the
    // member's own image object in the row.
    return m_audioSlider && m_audioSlider->objectProperty<Image>(kLeftImageKey) == m_volumeSliderDownEnabled;
}

bool BRVSoundsController::isHapticGlyphHighlighted() const
{
    return m_hapticSlider && m_hapticSlider->objectProperty<Image>(kLeftImageKey) == m_hapticSliderDownEnabled;
}
