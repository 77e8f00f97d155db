/*
 * Declares a list pane that is both the target of its rows and the delegate of its volume
 * controller. Rows reach the getters and setters by name through the method table, while the
 * controller's callbacks end in the update methods. Both paths share the row pointers and glyph
 * images that specifiers() fills in, so a callback that comes before the rows are built changes
 * nothing.
 */
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ListController.h"
#include "platform/watch/WatchVolumeControl.h"

#include <memory>
#include <string>

// The watch's alert volume, mute, haptic strength and prominent haptics. Volume, mute and haptics drive the
// watch through a proxy volume controller and follow it while the pane is visible.
class BRVSoundsController : public vyra::ListController, public vyra::WatchVolumeControllerDelegate {
public:
    // Handed to the proxy volume controller when the constructor creates it.
    static constexpr const char* kAudioCategory = "RingtonePreview";
    // The three identifiers must equal those in the list file "Sounds"; a row under another
    // identifier is not found and gets no images or updates.
    static constexpr const char* kAudioSliderID = "audio_slider";
    static constexpr const char* kAudioMuteSwitchID = "audio_mute_switch";
    static constexpr const char* kHapticSliderID = "haptic_slider";
    // The left glyphs light up above these.
    static constexpr float kVolumeHighlightThreshold = 0.0635f;
    // Just above zero: a strength of 0 keeps the glyph dimmed, 0.01 lights it.
    static constexpr float kHapticHighlightThreshold = 0.001f;
    // Row properties of a slider's end images.
    static constexpr const char* kLeftImageKey = "leftImage";
    static constexpr const char* kRightImageKey = "rightImage";

    // Use this rather than the constructor: only here is the pane made the controller's delegate,
    // without which changes of the watch do not reach the rows.
    static std::shared_ptr<BRVSoundsController> create();
    BRVSoundsController();
    std::string className() const override { return "BRVSoundsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    const std::shared_ptr<vyra::WatchProxyVolumeController>& volumeController() const { return m_volumeController; }
    vyra::SpecifierList specifiers() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The delegate callbacks and viewWillAppear() refresh single rows, so no full rebuild is asked
    // for on resuming.
    bool shouldReloadSpecifiersOnResume() const override { return false; }

    vyra::Value audioVolume(vyra::Specifier&);
    void setAudioVolumeSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value hapticIntensity(vyra::Specifier&);
    void setHapticIntensitySpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value isAudioMuted(vyra::Specifier&);
    void setAudioMutedSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value prominentHapticsEnabled(vyra::Specifier&);
    void setProminentHapticsEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);

    // Each update method reads the controller's present value and reloads its row; none of them
    // writes to the watch.
    void updateAudioVolumeSlider();
    void updateHapticIntensitySlider();
    void updateVolumeSliderWithHighlightedDownGlyph(bool highlighted);
    void updateHapticSliderWithHighlightedDownGlyph(bool highlighted);
    void updateAudioMuteSwitch();
    // Whether a slider's left glyph is the highlighted one.
    bool isVolumeGlyphHighlighted() const;
    bool isHapticGlyphHighlighted() const;

    void volumeControllerDidUpdateVolumeValue(vyra::WatchProxyVolumeController&) override { updateAudioVolumeSlider(); }
    void volumeControllerDidUpdateVolumeControlAvailibility(vyra::WatchProxyVolumeController&) override
    {
        // The volume refresh also reads availability, so the same call enables or disables the
        // slider.
        updateAudioVolumeSlider();
    }
    void volumeControllerDidUpdateHapticIntensity(vyra::WatchProxyVolumeController&) override
    {
        updateHapticIntensitySlider();
    }
    void volumeControllerDidUpdateSystemMutedState(vyra::WatchProxyVolumeController&) override
    {
        updateAudioMuteSwitch();
    }

private:
    // Created in the constructor, so it is there before the rows are built.
    std::shared_ptr<vyra::WatchProxyVolumeController> m_volumeController;
    // The same row objects as in the list, so a property set through these pointers shows once the
    // row is reloaded.
    vyra::SpecifierPtr m_audioSlider;
    vyra::SpecifierPtr m_audioMuteSwitch;
    vyra::SpecifierPtr m_hapticSlider;
    // Filled by specifiers(). The glyph checks compare against these pointers, so a row's left
    // image has to come from them and not from a newly loaded copy.
    vyra::ImagePtr m_volumeSliderDownEnabled;
    vyra::ImagePtr m_volumeSliderDownDisabled;
    vyra::ImagePtr m_hapticSliderDownEnabled;
    vyra::ImagePtr m_hapticSliderDownDisabled;
};
