// Plugin functions: key binds, coordinate blips and radio streams (slots 61
// to 70). See function_table.h for how a slot is added.
//
// Before the server object exists there are no tables: every slot then
// reports RequestFailed and changes nothing.
#include <cstdint>

#include "session/server_access.h"
#include "plugins/function_table.h"
#include "plugins/funcs_world.h"
#include "world/world_tables.h"

namespace {

// Reads g_pServer afresh on each call, so null means there is no server object at that moment. The
// result points into the server object and isn't owned by the caller. Each slot tests it before
// touching a table.
CWorldTables* Tables()
{
    return g_pServer ? &g_pServer->GetWorldTables() : nullptr;
}

// Makes output pointers optional: a null one is skipped, so a plugin can ask for just the fields
// it wants.
template <class T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

// ---- Key binds

int32_t TAZU_CALL FindFreeKeyBind(void)
{
    CWorldTables* tables = Tables();
    // The -1 has a twin in Int32FailureValue (function_table.cpp), which supplies the result when
    // the entry-point guard refuses the call. Keep both in step.
    if (!tables)
        return FuncValue<int32_t>(-1, RequestFailed);
    // Ok is reported whatever FindFree returns, so a caller has to look at the value itself.
    return FuncValue<int32_t>(tables->KeyBinds().FindFree(), Ok);
}

int32_t TAZU_CALL GetKeyBind(int32_t bindId, uint8_t* onRelease, int32_t* key1, int32_t* key2, int32_t* key3)
{
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    const KeyBind* bind = tables->KeyBinds().Get(bindId);
    // Returns before the first Put, so on NotFound the caller's variables keep their old contents.
    if (!bind)
        return FuncResult(NotFound);
    // T is spelled out because the conditional yields an int while onRelease points to uint8_t,
    // and deduction would find two different types.
    Put<uint8_t>(onRelease, bind->bOnRelease ? 1 : 0);
    Put(key1, bind->anKeys[0]);
    Put(key2, bind->anKeys[1]);
    Put(key3, bind->anKeys[2]);
    return FuncResult(Ok);
}

int32_t TAZU_CALL SetKeyBind(int32_t bindId, uint8_t onRelease, int32_t key1, int32_t key2, int32_t key3)
{
    // The id check needs no table and runs first, so a bad id gives OutOfRange whether or not the
    // server exists.
    if (!CKeyBindTable::IsValidId(bindId))
        return FuncResult(OutOfRange);
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    tables->KeyBinds().Set(bindId, onRelease != 0, key1, key2, key3);
    return FuncResult(Ok);
}

int32_t TAZU_CALL RemoveKeyBind(int32_t bindId)
{
    // A bad id is NotFound here, where SetKeyBind says OutOfRange. A valid id gives Ok even if its
    // bind is already cleared, since the old contents aren't looked at.
    if (!CKeyBindTable::IsValidId(bindId))
        return FuncResult(NotFound);
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    // Removing is a Set with the release flag off and all three keys 0.
    tables->KeyBinds().Set(bindId, false, 0, 0, 0);
    return FuncResult(Ok);
}

int32_t TAZU_CALL RemoveAllKeyBinds(void)
{
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    tables->KeyBinds().ResetAll(true);
    return FuncResult(Ok);
}

// ---- Coordinate blips

int32_t TAZU_CALL CreateCoordBlip(int32_t blipId, int32_t world, float x, float y, float z, int32_t scale,
                                  uint32_t colour, int32_t sprite)
{
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncValue<int32_t>(-1, RequestFailed);
    const int index = tables->Blips().Create(blipId, world, Vector3(x, y, z), scale, colour, sprite);
    // Index 0 counts as success; a negative index is returned unchanged with NoFreeSlot as the
    // last error.
    return FuncValue<int32_t>(index, index < 0 ? NoFreeSlot : Ok);
}

int32_t TAZU_CALL DestroyCoordBlip(int32_t blipId)
{
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    return FuncResult(tables->Blips().Destroy(blipId) ? Ok : NotFound);
}

int32_t TAZU_CALL GetCoordBlip(int32_t blipId, int32_t* world, float* x, float* y, float* z, int32_t* scale,
                               uint32_t* colour, int32_t* sprite)
{
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    // The fields are copied out below, so the plugin never receives a pointer into the table.
    const CoordBlip* blip = tables->Blips().Get(blipId);
    if (!blip)
        return FuncResult(NotFound);
    Put(world, blip->nWorld);
    Put(x, blip->vecPosition.x);
    Put(y, blip->vecPosition.y);
    Put(z, blip->vecPosition.z);
    Put(scale, blip->nScale);
    Put(colour, blip->uColour);
    Put(sprite, blip->nSprite);
    return FuncResult(Ok);
}

// ---- Radio streams

int32_t TAZU_CALL AddRadioStream(int32_t streamId, const char* name, const char* url, uint8_t flag)
{
    // The order of checks decides the code: an invalid station with a null name gives OutOfRange,
    // not NullPointer.
    if (!CRadioStreamTable::IsValidStation(streamId))
        return FuncResult(OutOfRange);
    if (!name || !url)
        return FuncResult(NullPointer);
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    tables->Radio().Create(streamId, name, url, flag != 0);
    return FuncResult(Ok);
}

int32_t TAZU_CALL RemoveRadioStream(int32_t streamId)
{
    CWorldTables* tables = Tables();
    if (!tables)
        return FuncResult(RequestFailed);
    // The station isn't range-checked here; Delete's false result becomes NotFound.
    return FuncResult(tables->Radio().Delete(streamId) ? Ok : NotFound);
}

}  // namespace

// Runs through FillWorldSlots on the implementation table, before FillFunctionTable copies it and
// installs the guards. A slot left out here stays null and gets no guard.
void FillWorldTableSlots(PluginFuncs& funcs)
{
    funcs.FindFreeKeyBind = FindFreeKeyBind;
    funcs.GetKeyBind = GetKeyBind;
    funcs.SetKeyBind = SetKeyBind;
    funcs.RemoveKeyBind = RemoveKeyBind;
    funcs.RemoveAllKeyBinds = RemoveAllKeyBinds;
    funcs.CreateCoordBlip = CreateCoordBlip;
    funcs.DestroyCoordBlip = DestroyCoordBlip;
    funcs.GetCoordBlip = GetCoordBlip;
    funcs.AddRadioStream = AddRadioStream;
    funcs.RemoveRadioStream = RemoveRadioStream;
}
