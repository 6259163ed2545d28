// Profiles as the window tells of them: what writing a profile into a camera
// did, in the words of the page's notices and of the console's status line.
// The page's own profile actions (save, load, apply on connect) are
// ViewController's (page_profiles.cpp).
#pragma once

#include <QString>
#include <string>

#include "profiles/profile.h"

namespace quarvel {

// The notice after a profile was written into the camera: how many settings
// the camera took and, one line each, those it did not take (refused, outside
// its range, not reported, left to an automatic mode, a reboot switch left
// out), then the warnings (another software version).
QString profileOutcomeText(const QString& fileName, const profiles::ApplyResult& result);

// The same in one line for the status line, e.g. "Profile room.json applied
// to Desk" or "... applied to Desk; 2 settings not written". A profile
// refused as a whole gives "Profile room.json not applied: <why>".
QString profileOutcomeLine(const QString& fileName, const QString& cameraName, const profiles::ApplyResult& result);

// The settings of a result that were not written, the reboot switches left
// out included.
int notWrittenCount(const profiles::ApplyResult& result);

// The key under which cameras.json keeps the camera of a channel (its serial
// number, else its unique ID); empty without a camera.
std::string cameraKeyOf(uint32_t locationId, const QString& uniqueId);

}  // namespace quarvel
