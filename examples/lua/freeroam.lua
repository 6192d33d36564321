-- Freeroam: drive and move about at will. /car MODEL puts you into a new
-- car (your previous one goes), /tp X Y Z moves you, /heal and /kill.
-- Each command it knows it claims by returning true, so that scripts loaded
-- after it are not asked; others it leaves to them.
-- Enable: list tazu-lua on the "plugins" line and put this file in scripts/.

local WHITE = 0xFFFFFFFF
local ORANGE = 0xFFA040FF

local cars = {}  -- per player: the id of the car /car made

-- Vehicle models the server accepts.
local function validModel(model)
    return (model >= 130 and model <= 164) or (model >= 166 and model <= 179) or (model >= 182 and model <= 236)
end

local function dropCar(id)
    if cars[id] then
        tazu.DeleteVehicle(cars[id])
        cars[id] = nil
    end
end

local commands = {}

function commands.car(id, args)
    local model = tonumber(args[1])
    if not model or not validModel(model) then
        tazu.SendClientMessage(id, ORANGE, "Usage: /car MODEL (130-164, 166-179, 182-236)")
        return
    end
    local x, y, z = tazu.GetPlayerPosition(id)
    if not x then return end
    dropCar(id)
    local car = tazu.CreateVehicle(model, tazu.GetPlayerWorld(id), x + 3.0, y, z, tazu.GetPlayerHeading(id), -1, -1)
    if car < 1 then
        tazu.SendClientMessage(id, ORANGE, "No car: the server has no room for one more.")
        return
    end
    cars[id] = car
    tazu.PutPlayerInVehicle(id, car, 0, true, true)
    tazu.SendClientMessage(id, WHITE, "Your car: model %d, vehicle %d", model, car)
end

function commands.tp(id, args)
    local x, y, z = tonumber(args[1]), tonumber(args[2]), tonumber(args[3])
    if not (x and y and z) then
        tazu.SendClientMessage(id, ORANGE, "Usage: /tp X Y Z")
        return
    end
    tazu.SetPlayerPosition(id, x, y, z)
    tazu.SendClientMessage(id, WHITE, "Moved to %.1f %.1f %.1f", x, y, z)
end

function commands.heal(id)
    tazu.SetPlayerHealth(id, 100.0)
    tazu.SendClientMessage(id, WHITE, "Healed")
end

function commands.kill(id)
    tazu.SetPlayerHealth(id, 0.0)
end

function OnPlayerCommand(id, command)
    -- Clients send commands with or without their slash.
    local words = {}
    for word in command:gmatch("%S+") do words[#words + 1] = word end
    local name = words[1] and words[1]:match("^/?(.+)$")
    local run = name and commands[name:lower()]
    if not run then
        return  -- not ours: another script may know it
    end
    table.remove(words, 1)
    run(id, words)
    return true
end

function OnPlayerDisconnect(id, reason)
    dropCar(id)
end
