// The "Equipment ID List" of the interactive window: ARINC-429 equipment identifiers (three hexadecimal
// digits) and the equipment each names, for reading the identifier a label's word reports.
#pragma once

#include <array>
#include <string_view>

namespace cvx {

// Only identifiers whose equipment two public copies of the standard table agree on are listed.
inline constexpr std::array<std::string_view, 38> kA429EquipmentIdLines = {
    "001 Flight Control Computer",
    "002 Flight Management Computer",
    "003 Thrust Control Computer",
    "004 Inertial Reference System",
    "005 Attitude and Heading Ref. System",
    "006 Air Data System",
    "007 Radio Altimeter",
    "009 Airborne DME",
    "00B Global Positioning System",
    "010 Airborne ILS Receiver",
    "011 Airborne VOR Receiver",
    "012 Airborne ADF System",
    "020 DFS System",
    "024 ACARS (724) / CMU Mark 2",
    "025 Electronic Flt. Instruments",
    "033 Propulsion Multiplexer (PMUX)",
    "037 Weight and Balance System",
    "038 ADIRS",
    "03C Tire Pressure Monitoring System",
    "04D Fuel Qty. Indicating System",
    "055 Multi-Mode Receiver (MMR)",
    "060 GNSS Navigation Unit (GNU)",
    "06D Landing Gear Prox. Control",
    "0A1 FCC Controller",
    "0A4 IRS Controller",
    "0A9 Airborne DME Controller",
    "0B0 Airborne ILS Controller",
    "0B1 Airborne VOR Controller",
    "0B2 Airborne ADF Controller",
    "0B6 VHF COM Controller",
    "0B8 ATC Transponder Controller",
    "0B9 HF/SSB System Controller",
    "0C7 MLS Controller",
    "0D0 Engine Instrument System",
    "10A Full Authority Engine Control A",
    "10B Full Authority Engine Control B",
    "115 TACAN",
    "F03 Special : FQIS (Boeing 757)",
};

}  // namespace cvx
