-- A small world for the browser test: one or two entities of each kind the
-- map draws, at known places.
function OnServerInitialise()
    tazu.CreateVehicle(141, 1, 420.0, 380.0, 10.0, 0.0, -1, -1)
    tazu.CreateVehicle(150, 1, -700.0, 900.0, 10.0, 1.5, -1, -1)
    tazu.CreatePickup(408, 1, 1, -300.0, -200.0, 10.0, 255, true)
    tazu.CreateObject(6000, 1, 800.0, -700.0, 10.0, 255)
    tazu.CreateCheckpoint(-1, 1, false, 1000.0, 1200.0, 10.0, 255, 110, 199, 200, 40.0)
    tazu.CreateCoordBlip(-1, 1, -1500.0, 1400.0, 0.0, 2, 0xFF9D3CFF, 5)
    return true
end
