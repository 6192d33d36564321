// Custom vehicle models and custom weapons: the file-name grammars, what
// loading from a store logs and fills, and the weapon classification.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/custom_models.h"
#include "content/custom_weapons.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// A store holding empty-ish files under the given paths (each with its own
// content, so none share a slot).
struct StoreWith {
    // The order matters here: the files are written and closed first, and the list is made over
    // the folder last, so it finds them whenever it reads the folder. The paths are relative to
    // the store and may name subfolders, which are created as needed.
    explicit StoreWith(const std::vector<std::string>& paths) : dir("tazu-custom")
    {
        fs::create_directories(dir.Path() + "/store");
        for (const std::string& path : paths) {
            const fs::path full = fs::path(dir.Path()) / "store" / path;
            fs::create_directories(full.parent_path());
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the list is made. Writing the path as the content is what gives each file
            // different bytes.
            std::ofstream(full, std::ios::binary) << path;
        }
        list = std::make_unique<CServerFileList>(dir.Path() + "/store");
    }
    // Declared before the list, so it is destroyed after it: the list never outlives the folder it
    // was made over.
    TempDir dir;
    std::unique_ptr<CServerFileList> list;
};

struct Lines {
    std::vector<std::string> lines;
    // The returned function holds a pointer to this object, so the object must stay in place and
    // outlive every load that logs through it.
    StoreLog Sink()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// The path is quoted as the store holds it, folder and letter case included, and the tests compare
// the whole line.
std::string InvalidModel(const std::string& path)
{
    return "[VEHICLEMODELS] Filename '" + path + "' not in valid format for REZ vehicle file.";
}
std::string InvalidWeapon(const std::string& path)
{
    return "[WEAPONS] Filename '" + path + "' not in valid format for a custom weapon file.";
}

TEST(CustomModels, FileNameGrammar)
{
    // The three numbers are compared for valid names alone; in the refused rows the zeros are only
    // filler.
    struct Case {
        const char* name;
        bool valid;
        int model, type, passengers;
    };
    // The rows sit on the edges of the ranges: models 6400 to 6499, types 0 to 2, passengers 0 to
    // 8. The text behind the last '_' may be empty, as in "v6499_t2_p8_.7z", and the parser does
    // not ask for an extension, as the third row shows. The row of twenty nines must be refused
    // rather than overflow into some number that happens to fit.
    const Case cases[] = {
        {"v6401_t0_p3_sports.7z", true, 6401, 0, 3},
        {"v6499_t2_p8_.7z", true, 6499, 2, 8},
        {"v 6400_t+1_p 0_x", true, 6400, 1, 0},  // white space and a sign before a number
        {"v6500_t0_p1_x.7z", false, 0, 0, 0},
        {"v6399_t0_p1_x.7z", false, 0, 0, 0},
        {"v6400_t3_p1_x.7z", false, 0, 0, 0},
        {"v6400_t-1_p1_x.7z", false, 0, 0, 0},
        {"v6400_t0_p9_x.7z", false, 0, 0, 0},
        {"v6400_t0_p1.7z", false, 0, 0, 0},  // no final '_'
        {"V6400_t0_p1_x.7z", false, 0, 0, 0},
        {"v6400_T0_p1_x.7z", false, 0, 0, 0},
        {"v6400_t_p1_x.7z", false, 0, 0, 0},  // a missing number is no 0
        {"v6400t0_p1_x.7z", false, 0, 0, 0},
        {"v99999999999999999999_t0_p1_x.7z", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CustomModelName parsed;
        // An assertion and not an expectation: after a wrong verdict the fields in parsed mean
        // nothing, so the test stops.
        ASSERT_EQ(ParseVehicleModelFileName(c.name, parsed), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(parsed.model, c.model) << c.name;
            EXPECT_EQ(parsed.type, c.type) << c.name;
            EXPECT_EQ(parsed.passengers, c.passengers) << c.name;
        }
    }
}

TEST(CustomModels, LoadingLogsInvalidAndDuplicateArchives)
{
    // The paths are deliberately out of order, and they mix bad names, two archives for model
    // 6400, a text file, a subfolder and a folder that does not concern vehicles.
    StoreWith store({"vehicles/v6500_t0_p1_x.7z", "vehicles/v6400_t3_p1_x.7z", "vehicles/v6400_t0_p9_x.7z",
                     "vehicles/v6400_t0_p1.7z", "vehicles/V6400_t0_p1_x.7z", "vehicles/v6401_t2_p0_boat.7Z",
                     "vehicles/v6400_t1_p0_a.7z", "vehicles/v6400_t2_p0_b.7z", "vehicles/readme.txt",
                     "Vehicles/sub/v6402_t0_p4_long-name-that-is-far-longer-than-sixty-three-characters-in-all.7z",
                     "other/v6403_t0_p1_x.7z"});
    Lines log;
    CCustomVehicleModels models;
    models.LoadCustomModels(*store.list, log.Sink());

    // The lines come in byte order of the paths, not in the order of creation: 'V' sorts before
    // 'v', and v6500, created first, is reported last. The readme and the archive under "other"
    // leave no line at all.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             InvalidModel("vehicles/V6400_t0_p1_x.7z"),
                             InvalidModel("vehicles/v6400_t0_p1.7z"),
                             InvalidModel("vehicles/v6400_t0_p9_x.7z"),
                             "[VEHICLEMODELS] Error loading 'vehicles/v6400_t2_p0_b.7z' as REZ vehicle model - slot "
                             "already in use.",
                             InvalidModel("vehicles/v6400_t3_p1_x.7z"),
                             InvalidModel("vehicles/v6500_t0_p1_x.7z"),
                         }));
    EXPECT_TRUE(models.IsCustomModel(6400));
    // The first archive in that order keeps the slot: v6400_t1_p0_a gives type 1, and the later
    // v6400_t2_p0_b changes nothing but the log.
    EXPECT_EQ(models.GetCustomModelType(6400), 1);
    EXPECT_EQ(models.GetCustomModelType(6401), 2);
    ASSERT_NE(models.Find(6401), nullptr);
    // The upper-case extension ".7Z" is accepted, and the path is kept with its case unchanged.
    EXPECT_STREQ(models.Find(6401)->m_szFile, "vehicles/v6401_t2_p0_boat.7Z");
    EXPECT_EQ(models.Find(6401)->m_nPassengers, 0);
    ASSERT_NE(models.Find(6402), nullptr);  // the folder name's case does not matter
    // The full path has 91 characters. The stored name is cut to 63, and the model is loaded all
    // the same.
    EXPECT_EQ(std::string(models.Find(6402)->m_szFile).size(), 63u);
    // The name would be valid, but the file lies outside the vehicles folder.
    EXPECT_FALSE(models.IsCustomModel(6403));
    EXPECT_FALSE(models.IsCustomModel(6499));
    EXPECT_FALSE(models.IsCustomModel(6500));
    // A model in the range but without an archive has type -1, which no loaded model can have,
    // since types start at 0.
    EXPECT_EQ(models.GetCustomModelType(6499), -1);
}

TEST(CustomModels, AnEmptyFolderSaysSoAndAReadmeAloneSaysNothing)
{
    Lines none;
    CCustomVehicleModels models;
    // The temporary store lives until the end of the full statement, long enough for the load. Its
    // weapon archive does not count as a vehicle model, so the folder is taken as empty.
    models.LoadCustomModels(*StoreWith({"weapons/w100_s0_l1_x.7z"}).list, none.Sink());
    EXPECT_EQ(none.lines, std::vector<std::string>{"[VEHICLEMODELS] No custom vehicle models to load."});
    Lines readme;
    // A file in the folder is enough to suppress the "nothing to load" line, and as it is no
    // archive it is not reported as invalid either.
    models.LoadCustomModels(*StoreWith({"vehicles/readme.txt"}).list, readme.Sink());
    EXPECT_TRUE(readme.lines.empty());
    for (int model = 6400; model < 6500; ++model)
        EXPECT_FALSE(models.IsCustomModel(model));
}

TEST(CustomWeapons, FileNameGrammar)
{
    struct Case {
        const char* name;
        bool valid;
    };
    // Weapons run from 100 to 249, slots from 0 to 9, and bases from 0 to 33 with 80 and 81
    // besides; 34, 79 and 82 mark the edges of the gap and of the end.
    const Case cases[] = {
        {"w100_s0_l80_x.7z", true},  {"w100_s0_l81_x.7z", true},  {"w249_s9_l33_x.7z", true},
        {"w120_s5_l0_.7z", true},    {"w100_s0_l34_x.7z", false}, {"w100_s0_l79_x.7z", false},
        {"w100_s0_l82_x.7z", false}, {"w100_s10_l1_x.7z", false}, {"w99_s1_l1_x.7z", false},
        {"w250_s1_l1_x.7z", false},  {"W100_s1_l1_x.7z", false},  {"w100_s1_l1.7z", false},
        {"w100_s_l1_x.7z", false},   {"w100_S1_l1_x.7z", false},
    };
    for (const Case& c : cases) {
        CustomWeaponName parsed;
        EXPECT_EQ(ParseWeaponFileName(c.name, parsed), c.valid) << c.name;
    }
    // Three different numbers, so that a parser filling the wrong field would be noticed.
    CustomWeaponName parsed;
    ASSERT_TRUE(ParseWeaponFileName("w120_s5_l23_rifle.7z", parsed));
    EXPECT_EQ(parsed.weapon, 120);
    EXPECT_EQ(parsed.slot, 5);
    EXPECT_EQ(parsed.base, 23);
}

TEST(CustomWeapons, LoadingAndTheClassification)
{
    // Weapon 150 is claimed twice. The path with "s4" sorts before the one with "s5", so slot 4
    // and base 20 stay and the second archive is only logged.
    StoreWith store({"weapons/w150_s4_l20_a.7z", "weapons/w150_s5_l21_b.7z", "weapons/w160_s8_l28_m.7z",
                     "weapons/w161_s6_l27_r.7z", "weapons/W100_s1_l1_x.7z", "weapons/notes.txt"});
    Lines log;
    CCustomWeapons weapons;
    weapons.LoadCustomWeapons(*store.list, log.Sink());
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             InvalidWeapon("weapons/W100_s1_l1_x.7z"),
                             "[WEAPONS] Error loading 'weapons/w150_s5_l21_b.7z' as weapon - slot already in use.",
                         }));

    EXPECT_EQ(weapons.GetWeaponSlot(150), 4);
    EXPECT_EQ(weapons.GetBaseWeapon(150), 20);
    EXPECT_TRUE(weapons.IsValidWeapon(150));
    EXPECT_FALSE(weapons.IsValidWeapon(151));
    // Slot 10 and base -1 are the answers for a weapon that is not there; real slots end at 9.
    EXPECT_EQ(weapons.GetWeaponSlot(151), 10);
    EXPECT_EQ(weapons.GetBaseWeapon(151), -1);
    // The answer agrees with the weapon each one is based on: 160 has base 28, which relays its
    // shots, and 161 has base 27, which does not.
    EXPECT_TRUE(weapons.HasRelayedShots(160));
    EXPECT_FALSE(weapons.HasRelayedShots(161));
    EXPECT_FALSE(weapons.HasRelayedShots(151));

    // The game's weapons.
    const int slots[35] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3,
                           3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 8, 8, 7, 7, 7, 7, 9};
    for (int weapon = 0; weapon <= 34; ++weapon) {
        EXPECT_EQ(weapons.GetWeaponSlot(weapon), slots[weapon]) << weapon;
        // A weapon of the game is its own base.
        EXPECT_EQ(weapons.GetBaseWeapon(weapon), weapon);
        EXPECT_TRUE(weapons.IsValidWeapon(weapon));
    }
    // Weapon 36 is valid although it has no slot, so validity cannot be derived from the slot.
    EXPECT_TRUE(weapons.IsValidWeapon(36));
    EXPECT_EQ(weapons.GetWeaponSlot(36), 10);
    // These are the neighbours of the valid ids: 35 and 37 around 36, 99 and 250 around the custom
    // range, and two values far outside.
    for (int weapon : {35, 37, 99, 250, 255, -1})
        EXPECT_FALSE(weapons.IsValidWeapon(weapon)) << weapon;
    EXPECT_TRUE(weapons.HasRelayedShots(28));
    EXPECT_TRUE(weapons.HasRelayedShots(29));
    EXPECT_FALSE(weapons.HasRelayedShots(27));

    // Process-wide, and through the players' slot and base tables: the game's
    // weapons only until a table is installed.
    EXPECT_FALSE(IsValidWeapon(150));
    EXPECT_EQ(GetWeaponSlot(150), 10);
    InstallCustomWeapons(&weapons);
    EXPECT_TRUE(IsValidWeapon(150));
    EXPECT_EQ(GetWeaponSlot(150), 4);
    EXPECT_EQ(GetWeaponSlot(151), 10);
    EXPECT_EQ(GetWeaponSlot(31), 7);
    EXPECT_EQ(GetBaseWeapon(150), 20);
    EXPECT_TRUE(HasRelayedShots(160));
    // Taking the table out brings back the answers from before, so tests that run later in the
    // same process see the game's weapons only. The checks above are expectations, so a failing
    // one does not skip this step.
    InstallCustomWeapons(nullptr);
    EXPECT_FALSE(IsValidWeapon(150));
    EXPECT_EQ(GetWeaponSlot(150), 10);
    EXPECT_EQ(GetBaseWeapon(150), -1);
}

TEST(CustomWeapons, AStoreWithoutTheFolderSaysSo)
{
    Lines log;
    CCustomWeapons weapons;
    // A valid vehicle archive in the store makes no difference: the weapon loader looks at its own
    // folder.
    weapons.LoadCustomWeapons(*StoreWith({"vehicles/v6400_t0_p0_x.7z"}).list, log.Sink());
    EXPECT_EQ(log.lines, std::vector<std::string>{"[WEAPONS] No custom weapons to load."});
}

}  // namespace
