-- Deathmatch: two teams with their own weapons, spawn points taken in turn,
-- a point for every kill and a /scores command with the scoreboard.
-- Enable: list tazu-lua on the "plugins" line and put this file in scripts/.

local WHITE = 0xFFFFFFFF
local GREEN = 0x40FF40FF
local RED = 0xFF4040FF

-- team, colour, skin, position, angle, then three weapons with their ammunition
tazu.AddPlayerClass(1, 0xFF4040, 1, -250.0, 40.0, 12.0, 0.0, 24, 120, 25, 40, 4, 1)
tazu.AddPlayerClass(2, 0x4040FF, 2, -250.0, 40.0, 12.0, 0.0, 28, 300, 26, 40, 4, 1)
tazu.SetClassSelectionPlayerPosition(-250.0, 40.0, 12.0)
tazu.SetClassSelectionCameraPosition(-250.0, 48.0, 14.0)
tazu.SetClassSelectionCameraLookAt(-250.0, 40.0, 12.0)
tazu.SetGameModeText("Lua deathmatch")

SPAWNS = {
    {-260.0, 30.0, 12.0},
    {-240.0, 50.0, 12.0},
    {-230.0, 20.0, 12.0},
    {-270.0, 60.0, 12.0},
}
local nextSpawn = 1

local function name(id)
    return tazu.GetPlayerName(id) or ("player " .. id)
end

function OnPlayerConnect(id)
    tazu.SetPlayerScore(id, 0)
    tazu.SendClientMessage(id, WHITE, "Welcome to the deathmatch, %s! Type /scores for the scoreboard.", name(id))
end

function OnPlayerSpawn(id)
    local spawn = SPAWNS[nextSpawn]
    nextSpawn = nextSpawn % #SPAWNS + 1
    tazu.SetPlayerPosition(id, spawn[1], spawn[2], spawn[3])
    tazu.SetPlayerHealth(id, 100.0)
    tazu.SetPlayerArmour(id, 50.0)
end

function OnPlayerDeath(id, killerId, reason, bodyPart)
    if killerId < 0 or killerId == id then
        return
    end
    tazu.SetPlayerScore(killerId, (tazu.GetPlayerScore(killerId) or 0) + 1)
    tazu.GivePlayerMoney(killerId, 100)
    tazu.SendClientMessage(-1, RED, "%s killed %s (%d kills)", name(killerId), name(id), tazu.GetPlayerScore(killerId))
end

local function scoreboard(to)
    local rows = {}
    for id = 0, tazu.GetMaxPlayers() - 1 do
        if tazu.IsPlayerConnected(id) then
            rows[#rows + 1] = {id = id, name = name(id), score = tazu.GetPlayerScore(id)}
        end
    end
    table.sort(rows, function(a, b)
        if a.score ~= b.score then return a.score > b.score end
        return a.id < b.id
    end)
    tazu.SendClientMessage(to, GREEN, "Scoreboard")
    for place, row in ipairs(rows) do
        tazu.SendClientMessage(to, GREEN, "%d. %s: %d", place, row.name, row.score)
    end
end

function OnPlayerCommand(id, command)
    -- Clients send commands with or without their slash.
    local word = command:match("^/?(%S+)")
    if word == "scores" then
        scoreboard(id)
    end
end
