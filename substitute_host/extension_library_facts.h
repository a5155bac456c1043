// The host's extension library as the host's own binding sees it: the names looked up, in
// binding order, each with the byte offset of the commands-table cell that receives its
// address, or none when the plug-in keeps the address in a pointer of its own. Independent of
// the plug-in's list, so a misspelt name or a moved cell on either side shows up.
#pragma once

#include <cstddef>

// Expands CELL(name, offset) or OWN(name) once per export, in binding order.
#define HOST_EXTENSION_EXPORTS(CELL, OWN) \
  CELL(New_Enable_Stealth, 708) \
  CELL(New_Create_Explosion, 416) \
  CELL(New_Create_Explosion_At_Bone, 420) \
  CELL(New_Set_Fog_Enable, 700) \
  CELL(New_Set_Fog_Range, 704) \
  CELL(New_Set_War_Blitz, 680) \
  CELL(New_Fade_Background_Music, 212) \
  CELL(New_Set_Background_Music, 208) \
  CELL(New_Stop_Background_Music, 216) \
  CELL(New_Create_Sound, 172) \
  CELL(New_Create_2D_Sound, 176) \
  CELL(New_Create_2D_WAV_Sound, 180) \
  CELL(New_Create_3D_WAV_Sound_At_Bone, 184) \
  CELL(New_Create_3D_Sound_At_Bone, 188) \
  CELL(New_Play_Building_Announcement, 656) \
  CELL(New_Clear_Weapons, 796) \
  CELL(New_Enable_Vehicle_Transitions, 728) \
  CELL(New_Set_Player_Type, 252) \
  CELL(New_Set_Screen_Fade_Color, 808) \
  CELL(New_Set_Screen_Fade_Opacity, 812) \
  CELL(New_Set_Display_Color, 304) \
  CELL(New_Display_Text, 308) \
  CELL(New_Display_Float, 312) \
  CELL(New_Display_Int, 316) \
  CELL(New_Select_Weapon, 136) \
  CELL(New_Shake_Camera, 540) \
  CELL(New_Set_Model, 160) \
  OWN(New_Enable_Stealth_Player) \
  OWN(New_Set_Fog_Enable_Player) \
  OWN(New_Set_Fog_Range_Player) \
  OWN(New_Set_Background_Music_Player) \
  OWN(New_Fade_Background_Music_Player) \
  OWN(New_Stop_Background_Music_Player) \
  OWN(New_Enable_Radar_Player) \
  OWN(New_Display_GDI_Player_Terminal_Player) \
  OWN(New_Display_NOD_Player_Terminal_Player) \
  OWN(New_Set_Screen_Fade_Color_Player) \
  OWN(New_Set_Screen_Fade_Opacity_Player) \
  OWN(New_Force_Camera_Look_Player) \
  OWN(New_Enable_HUD_Player) \
  OWN(New_Create_Sound_Player) \
  OWN(New_Create_2D_Sound_Player) \
  OWN(New_Create_2D_WAV_Sound_Player) \
  OWN(New_Create_3D_WAV_Sound_At_Bone_Player) \
  OWN(New_Create_3D_Sound_At_Bone_Player) \
  OWN(New_Set_Display_Color_Player) \
  OWN(New_Display_Text_Player) \
  OWN(New_Display_Int_Player) \
  OWN(New_Display_Float_Player) \
  CELL(New_Set_Obj_Radar_Blip_Shape, 372) \
  CELL(New_Set_Obj_Radar_Blip_Color, 376) \
  OWN(New_Set_Obj_Radar_Blip_Shape_Player) \
  OWN(New_Set_Obj_Radar_Blip_Color_Player) \
  OWN(NewAddObjectCreateHook) \
  OWN(NewRemoveObjectCreateHook) \
  OWN(AddKeyHook) \
  OWN(RemoveKeyHook) \
  OWN(Set_Scope) \
  OWN(Set_HUD_Texture) \
  OWN(AddChatHook) \
  OWN(AddHostHook) \
  OWN(AddLoadLevelHook) \
  OWN(AddGameOverHook) \
  OWN(AddPlayerJoinHook) \
  OWN(GetCurrentMusicTrack) \
  OWN(Set_Info_Texture) \
  OWN(Clear_Info_Texture) \
  OWN(Set_Vehicle_Limit) \
  OWN(Get_Vehicle_Limit) \
  OWN(Send_Message) \
  OWN(Send_Message_Player) \
  CELL(New_Display_Health_Bar, 788) \
  OWN(AddVersionHook) \
  OWN(Set_Wireframe_Mode) \
  CELL(New_Disable_All_Collisions, 80) \
  CELL(New_Disable_Physical_Collisions, 84) \
  CELL(New_Enable_Collisions, 88) \
  OWN(Load_New_HUD_INI) \
  OWN(Remove_Weapon) \
  OWN(Update_PT_Data) \
  OWN(Change_Radar_Map) \
  OWN(AddPowerupPurchaseHook) \
  OWN(AddVehiclePurchaseHook) \
  OWN(AddCharacterPurchaseHook) \
  OWN(AddPowerupPurchaseMonHook) \
  OWN(AddVehiclePurchaseMonHook) \
  OWN(AddCharacterPurchaseMonHook) \
  OWN(RemovePowerupPurchaseHook) \
  OWN(RemoveVehiclePurchaseHook) \
  OWN(RemoveCharacterPurchaseHook) \
  OWN(RemovePowerupPurchaseMonHook) \
  OWN(RemoveVehiclePurchaseMonHook) \
  OWN(RemoveCharacterPurchaseMonHook) \
  OWN(Get_Build_Time_Multiplier) \
  OWN(Set_Currently_Building) \
  OWN(Is_Currently_Building) \
  OWN(AddConsoleOutputHook) \
  OWN(AddCRCHook) \
  OWN(AddDataHook) \
  OWN(Set_Reticle_Texture1) \
  OWN(Set_Reticle_Texture2) \
  OWN(New_Set_Fog_Color) \
  OWN(Set_Fog_Color_Player) \
  OWN(New_Set_Fog_Mode) \
  OWN(Set_Fog_Mode_Player) \
  OWN(Set_Shader_Number) \
  OWN(New_Set_Fog_Density) \
  OWN(Set_Fog_Density_Player) \
  OWN(New_Change_Time_Remaining) \
  OWN(New_Change_Time_Limit) \
  OWN(Display_GDI_Sidebar) \
  OWN(Display_NOD_Sidebar) \
  OWN(Display_Security_Dialog) \
  OWN(AddPlayerLeaveHook) \
  OWN(GetExplosionObj)

namespace substitute_host {

constexpr std::size_t kOwnPointer = 0;  // no cell: the address stays with the plug-in

struct ExtensionExportFacts {
  const char* name;
  std::size_t cell_offset;  // or kOwnPointer
};

#define SUBSTITUTE_HOST_CELL_ROW(name, offset) {#name, offset},
#define SUBSTITUTE_HOST_OWN_ROW(name) {#name, kOwnPointer},
constexpr ExtensionExportFacts kExtensionExportFacts[] = {
    HOST_EXTENSION_EXPORTS(SUBSTITUTE_HOST_CELL_ROW, SUBSTITUTE_HOST_OWN_ROW)};
#undef SUBSTITUTE_HOST_CELL_ROW
#undef SUBSTITUTE_HOST_OWN_ROW

constexpr std::size_t kExtensionExportFactCount = sizeof kExtensionExportFacts / sizeof kExtensionExportFacts[0];
static_assert(kExtensionExportFactCount == 115, "the host's binding looks up 115 names");

}  // namespace substitute_host
