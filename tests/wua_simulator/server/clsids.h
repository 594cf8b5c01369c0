#pragma once
// The simulator's own class ids, one per ProgID it serves. They differ from
// the real update agent's (and from Wine's wuapi.dll), so tests can tell
// which server they reached.

#include <windows.h>

namespace wua_sim_server {

// {B7A3F0C1-5D2E-4C8A-9F11-2A6E0D4C7B01} Microsoft.Update.ServiceManager
inline constexpr CLSID kClsidServiceManager = {
    0xB7A3F0C1, 0x5D2E, 0x4C8A, {0x9F, 0x11, 0x2A, 0x6E, 0x0D, 0x4C, 0x7B, 0x01}};
// {B7A3F0C1-5D2E-4C8A-9F11-2A6E0D4C7B02} Microsoft.Update.Session
inline constexpr CLSID kClsidSession = {
    0xB7A3F0C1, 0x5D2E, 0x4C8A, {0x9F, 0x11, 0x2A, 0x6E, 0x0D, 0x4C, 0x7B, 0x02}};
// {B7A3F0C1-5D2E-4C8A-9F11-2A6E0D4C7B03} Microsoft.Update.UpdateColl
inline constexpr CLSID kClsidUpdateColl = {
    0xB7A3F0C1, 0x5D2E, 0x4C8A, {0x9F, 0x11, 0x2A, 0x6E, 0x0D, 0x4C, 0x7B, 0x03}};

}  // namespace wua_sim_server
