-- Race: a course of checkpoints. Every player who spawns sees the start;
-- entering a checkpoint shows the next one, the clock starts at the start
-- line and stops at the finish (a sphere); /best shows the best time.
-- Enable: list tazu-lua on the "plugins" line and put this file in scripts/.

local YELLOW = 0xFFFF40FF

COURSE = {
    {-200.0, 100.0, 12.0},
    {-150.0, 160.0, 12.0},
    {-80.0, 200.0, 12.0},
    {0.0, 180.0, 12.0},
}
local RADIUS = 6.0

local runs = {}  -- per player: index of the shown checkpoint, its id, start time
local best = nil -- {name, milliseconds}

local function name(id)
    return tazu.GetPlayerName(id) or ("player " .. id)
end

local function show(id, index)
    local run = runs[id]
    if run.checkpoint then
        tazu.DeleteCheckpoint(run.checkpoint)
    end
    local at = COURSE[index]
    local finish = index == #COURSE
    run.index = index
    run.checkpoint = tazu.CreateCheckpoint(id, tazu.GetPlayerWorld(id), finish, at[1], at[2], at[3],
                                           finish and 255 or 0, finish and 0 or 255, 0, 200, RADIUS)
end

function OnPlayerSpawn(id)
    if runs[id] and runs[id].checkpoint then
        tazu.DeleteCheckpoint(runs[id].checkpoint)
    end
    runs[id] = {}
    show(id, 1)
    tazu.SendClientMessage(id, YELLOW, "Race: %d checkpoints, the clock starts at the first.", #COURSE)
end

function OnCheckpointEntered(checkpointId, id)
    local run = runs[id]
    if not run or run.checkpoint ~= checkpointId then
        return
    end
    local now = tazu.GetTimeMilliseconds()
    if run.index == 1 then
        run.started = now
    end
    if run.index < #COURSE then
        show(id, run.index + 1)
        return
    end
    local time = now - run.started
    tazu.DeleteCheckpoint(checkpointId)
    run.checkpoint = nil
    tazu.SendClientMessage(-1, YELLOW, "%s finished the race in %.2f s", name(id), time / 1000)
    if not best or time < best[2] then
        best = {name(id), time}
        tazu.SendClientMessage(-1, YELLOW, "New best time!")
    end
end

function OnPlayerDisconnect(id)
    -- The server deletes the player's own checkpoints after this callback.
    runs[id] = nil
end

function OnPlayerCommand(id, command)
    if command:match("^/?best") then
        if best then
            tazu.SendClientMessage(id, YELLOW, "Best time: %.2f s by %s", best[2] / 1000, best[1])
        else
            tazu.SendClientMessage(id, YELLOW, "Nobody has finished yet.")
        end
    end
end
