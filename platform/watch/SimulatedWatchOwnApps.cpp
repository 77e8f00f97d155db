/*
 * Supplies the fixed apps, glances and icon cells of a new watch and hands them to the phone.
 * sendToPhone() draws each app's icon with cairo and stores it, then passes the glances to
 * setGlances() and the default cells to SimulatedWatchHomeScreen. The tables are function-local
 * statics, built on first use and returned by reference. The steps stop at the first error, and
 * what was stored before it remains.
 */
#include "platform/watch/SimulatedWatchOwnApps.h"

#include "platform/prefs/WatchSideStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/watch/WatchIconFetcher.h"

#include <cairo.h>

#include <cmath>
#include <memory>

namespace vyra {

const std::vector<SimulatedWatchOwnApps::App>& SimulatedWatchOwnApps::apps()
{
    // The order here is the order in which sendToPhone() draws and stores the icons.
    static const std::vector<App> list {
        { "com.quelm.merrow.clock", 0x2b2b2b },
        { "com.quelm.VeskCalendar", 0xf24b3f },
        { "com.quelm.VeskMail", 0x3d8ff5 },
        { "com.quelm.VeskMaps", 0x5bc26a },
        { "com.quelm.VeskMusic", 0xfa4a68 },
        { "com.quelm.VeskPhotos", 0xf5b93d },
        { "com.quelm.VeskWalbo", 0x5e5ce6 },
        { "com.quelm.VeskPhone", 0x4cd964 },
        { "com.quelm.TeshSMS", 0x34c759 },
        { "com.quelm.Quadrillo", 0xff8a3d },
        { "com.quelm.GrindleApp", 0xa6e22e },
        { "com.quelm.weather.watchapp", 0x4aa8e8 },
        { "com.quelm.stocks.watchapp", 0x6e6e73 },
    };
    return list;
}

const std::vector<SimulatedWatchOwnApps::Glance>& SimulatedWatchOwnApps::glances()
{
    static const std::vector<Glance> list {
        { "com.quelm.settings.glance", "Settings", true, true },
        { "com.quelm.music.glance", "Music", true, false },
        { "com.quelm.weather.glance", "Weather", true, false },
        { "com.quelm.calendar.glance", "Calendar", true, false },
        { "com.quelm.maps.glance", "Maps", false, false },
        { "com.quelm.stocks.glance", "Stocks", false, false },
    };
    return list;
}

Array SimulatedWatchOwnApps::glanceDefinitions()
{
    // Each row becomes a dictionary under the kGlance keys, in table order; these are the entries
    // that setGlances() stores under kGlanceDefinitionsKey.
    Array definitions;
    for (auto& glance : glances()) {
        definitions.push_back(Dictionary { { kGlanceIdentifierKey, Value(glance.identifier) },
            { kGlanceNameKey, Value(glance.name) }, { kGlanceActiveKey, Value(glance.active) },
            { kGlanceCannotBeDisabledKey, Value(glance.cannotBeDisabled) } });
    }
    return definitions;
}

const SimulatedWatchHomeScreen::Cells& SimulatedWatchOwnApps::defaultIconPositions()
{
    // Read as axial hex coordinates, the clock sits in the centre, the next six apps fill its six
    // neighbouring cells, and (1, 1) lies just outside that ring. Five entries of apps(),
    // com.quelm.VeskPhone among them, have an icon but no cell here.
    static const SimulatedWatchHomeScreen::Cells cells {
        { "com.quelm.merrow.clock", { 0, 0 } },
        { "com.quelm.VeskCalendar", { 0, 1 } },
        { "com.quelm.VeskMail", { 1, 0 } },
        { "com.quelm.VeskMaps", { 1, -1 } },
        { "com.quelm.VeskMusic", { 0, -1 } },
        { "com.quelm.VeskPhotos", { -1, 0 } },
        { "com.quelm.weather.watchapp", { -1, 1 } },
        { "com.quelm.stocks.watchapp", { 1, 1 } },
    };
    return cells;
}

namespace {

// Cairo calls this repeatedly with successive pieces of the PNG, so it must append and not
// replace. The closure is the Data passed to cairo_surface_write_to_png_stream.
cairo_status_t appendPNGBytes(void* closure, const unsigned char* bytes, unsigned int length)
{
    auto* out = static_cast<Data*>(closure);
    out->insert(out->end(), bytes, bytes + length);
    return CAIRO_STATUS_SUCCESS;
}

}

Result<Data> SimulatedWatchOwnApps::iconPNG(uint32_t rgb, int variant)
{
    // The settings icons are 29 points at their scale; the layout editor's disc is 40 points at scale 2.
    bool disc = variant == WatchIconFetcher::kLayoutIconVariant;
    // Only the 3x settings variant uses scale 3; any other value, an unknown variant included, is
    // drawn at 2.
    double scale = variant == WatchIconFetcher::kSettingsIconVariant3x ? 3 : 2;
    // The sizes come out as 29 * 2 = 58 and 29 * 3 = 87 pixels for the settings icons, and 40 * 2
    // = 80 for the disc.
    int pixels = static_cast<int>(std::lround((disc ? 40 : 29) * scale));
    // A new ARGB32 surface starts fully transparent, so the area outside the disc or the rounded
    // corners stays transparent in the PNG.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    // Cairo takes each channel as 0 to 1, so 0xf24b3f is split into 242, 75 and 63, each divided
    // by 255.
    cairo_set_source_rgb(cr.get(), ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
    double side = pixels;
    if (disc) {
        cairo_arc(cr.get(), side / 2, side / 2, side / 2, 0, 2 * M_PI);
    } else {
        // The home screen's icon corner: about 22% of the side.
        double r = side * 0.2237;
        // Starts without a current point, so cairo draws no stray line to the first arc. The four
        // quarter arcs run clockwise from the top right; cairo joins each to the one before with a
        // straight edge, and closing the path adds the top edge. At 58 pixels the radius is about
        // 13.
        cairo_new_sub_path(cr.get());
        cairo_arc(cr.get(), side - r, r, r, -M_PI / 2, 0);
        cairo_arc(cr.get(), side - r, side - r, r, 0, M_PI / 2);
        cairo_arc(cr.get(), r, side - r, r, M_PI / 2, M_PI);
        cairo_arc(cr.get(), r, r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr.get());
    }
    cairo_fill(cr.get());
    // Finishes any pending drawing before the pixels are read for encoding.
    cairo_surface_flush(surface.get());
    Data png;
    // A surface that cairo could not create carries an error status, which this call returns, so
    // that failure ends up here as well.
    if (cairo_surface_write_to_png_stream(surface.get(), appendPNGBytes, &png) != CAIRO_STATUS_SUCCESS)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO, "cannot encode an app icon");
    return png;
}

Status SimulatedWatchOwnApps::setGlances(const WatchPairing& pairing, const std::optional<Array>& definitions)
{
    // The definitions and the maximum are set together or removed together, so one is not left in
    // the store without the other. An empty array is not the same as none: it stores a list with
    // no glances.
    Status written = definitions ? WatchSideStore::shared()->applyChanges(pairing.pairingID, kGlanceDomain,
                         { { kGlanceDefinitionsKey, Value(*definitions) },
                             { kGlanceMaximumActiveKey, Value(kMaximumActiveGlances) } },
                         {})
                                 : WatchSideStore::shared()->applyChanges(pairing.pairingID, kGlanceDomain, {},
                                     { kGlanceDefinitionsKey, kGlanceMaximumActiveKey });
    if (!written.ok())
        return written;
    // Both keys are named whether they were set or removed, since either way both were part of the
    // change. The event is posted only once this delivery has succeeded.
    if (auto delivered
        = WatchPrefsSync::deliverFromWatch(pairing, kGlanceDomain, { kGlanceDefinitionsKey, kGlanceMaximumActiveKey });
        !delivered.ok())
        return delivered;
    return CrossProcessNotify::post(kGlancesChangedNotification);
}

Status SimulatedWatchOwnApps::sendToPhone(const WatchPairing& pairing)
{
    // Thirteen apps in three variants make 39 icons. They are stored before the glances and the
    // arrangement, so a listener woken by either change notification finds the icons already in
    // place.
    for (auto& app : apps()) {
        for (int variant : { WatchIconFetcher::kSettingsIconVariant2x, WatchIconFetcher::kSettingsIconVariant3x,
                 WatchIconFetcher::kLayoutIconVariant }) {
            auto png = iconPNG(app.rgb, variant);
            if (!png)
                return png.error();
            if (auto stored = WatchIconFetcher::storeIcon(app.bundleIdentifier, variant, *png); !stored.ok())
                return stored;
        }
    }
    if (auto sent = setGlances(pairing, glanceDefinitions()); !sent.ok())
        return sent;
    // Comes last, so a failure with the icons or glances means that no arrangement is sent.
    return SimulatedWatchHomeScreen::setIconPositions(pairing, defaultIconPositions());
}

}
