#pragma once
// The bulletin itself: a Maximus display file (.BBS) of 22 lines that shows the
// 15 most often opened doors, drawn with the BBS's colour and repeat codes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/ranking.h"

namespace velgate {

// The file name from the command-line argument: a..z upper-cased, cut at the
// first ".BBS", and ".BBS" appended ("doors.txt" -> "DOORS.TXT.BBS").
std::string bulletinFileName(std::string_view argument);

// The name the new bulletin is written under beside the old one before it
// replaces it: the name with its ".BBS" turned into ".BB$" ("C:\MAX\DOORS.BB$").
std::string bulletinTempName(std::string_view bulletinName);

// Display-file codes.
std::string colourCode(int colour);                      // 16h 01h 10h, 80h + colour
std::string repeatCode(char ch, std::uint8_t times);     // 19h, ch, times

// "    " for 0; else right-aligned in 4, longer numbers as they are.
std::string countField(std::int16_t timesOpened);

// The 22 lines of the bulletin, without their CR LF.
std::vector<std::string> bulletinLines(const DoorRanking& ranking);

}  // namespace velgate
