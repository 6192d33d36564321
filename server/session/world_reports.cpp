#include "session/world_reports.h"

#include "core/server.h"
#include "world/world_tables.h"

// 183: bind id (uint8), state (uint8: 1 pressed, anything else released).
void HandleKeyBind(HandlerContext& context)
{
    const int bindId = context.in.ReadU8();
    const int state = context.in.ReadU8();
    context.server.GetWorldTables().KeyBinds().OnReport(*context.player, bindId, state);
}
