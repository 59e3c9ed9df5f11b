#pragma once
// Private messages between the engine, the main frame and the views. The numbers
// are part of the protocol (WM_USER + 100 .. WM_USER + 120).

#include <cstdint>

namespace pendrel {

enum UserMessage : std::uint32_t {
    UM_GETTREECTRL = 1124,
    UM_SHOWTREEITEM = 1125,
    UM_GETLISTCTRL = 1126,
    UM_ABORTPROCESS = 1127,
    UM_GETTEMPFOLDER = 1128,
    UM_OPENDATABASE = 1129,
    UM_GETSCRIPTEDIT = 1135,
    UM_UPDATERECORDCOUNT = 1136,
    UM_PROGRESSPHASE = 1137,
    UM_PROGRESSSTEP = 1138,
    UM_NEXTPAGE = 1139,
    UM_PREVPAGE = 1140,
    UM_SETPAGEINFO = 1141,
    UM_ENABLESTOP = 1142,
    UM_RELOADPAGE = 1143,
    UM_TESTCONNECTION = 1144,
};

}  // namespace pendrel
