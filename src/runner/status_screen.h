#pragma once
// The sysop's view of a door entry: a framed panel in rows 1-14 of the local
// screen with the caller's and the door's figures.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

constexpr int kStatusRows = 14;
constexpr std::size_t kStatusImageBytes = static_cast<std::size_t>(kStatusRows * TextScreen::kColumns * 2);
using StatusImage = std::array<std::uint8_t, kStatusImageBytes>;

// The panel without its values: character/attribute pairs of rows 1-14, built
// once on first use.
const StatusImage& statusImage();

// Where the text screen's cells are. On the PC this was the adapter's buffer or a
// DESQview window's shadow buffer; here the console's screen owns the cells.
std::uint8_t* locateVideoBuffer(System& system);

// Clears the local screen, copies the panel in and writes the values. For a
// granted entry `state` carries the entry and the door as already counted up.
void showLocalStatus(System& system, const RunState& state, bool granted);

}  // namespace velgate
