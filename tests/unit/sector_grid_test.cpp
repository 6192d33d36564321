// The world grid: which cell a position falls into, what a search visits,
// and how Build repairs bad dimensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "entities/sector_grid.h"

namespace {

// Checks that CSectorGrid files entities under the right cell and that searches find them there.
// Put gives an entity a position and links it with JoinGrid, SetEntityPosition relinks it after a
// move, and Visited turns a Query into a sorted id list to compare. The fixture tests share one
// grid with default bounds, x from -2400 to 1600 and y from -2000 to 2000, and unlink what they
// placed before it goes away. The SectorGridBuild tests call Build themselves, with their own
// bounds and counts.
struct Thing {
    explicit Thing(int id) : entity(EntityKind::Object, id, static_cast<uint32_t>(id)) {}
    CEntity entity;
};

// Sorts the ids because the order inside a cell depends on how entities were linked, which the
// tests should not rely on. Duplicates are kept, so an entity linked twice would show up as a
// repeated id.
std::vector<int> Visited(const CSectorGrid& grid, float x, float y, float halfSize)
{
    std::vector<int> ids;
    grid.Query(x, y, halfSize, [&ids](CEntity& e) { ids.push_back(e.GetId()); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

class SectorGridTest : public ::testing::Test {
protected:
    // The position must be set before JoinGrid, which files the entity under the cell of its
    // current position. The returned reference stays valid across later calls: when the vector
    // grows it moves the unique_ptrs, not the Things they own.
    CEntity& Put(int id, float x, float y)
    {
        m_things.push_back(std::make_unique<Thing>(id));
        CEntity& e = m_things.back()->entity;
        e.m_vecPosition = Vector3(x, y, 0.0f);
        JoinGrid(e, m_grid);
        return e;
    }
    CSectorGrid m_grid;
    std::vector<std::unique_ptr<Thing>> m_things;
    // Runs before the members are destroyed, so every entity is unlinked while both it and the
    // grid still exist. It also covers entities that a test has already removed from the grid.
    void TearDown() override
    {
        for (auto& thing : m_things)
            LeaveGrid(thing->entity);
    }
};

TEST_F(SectorGridTest, DefaultGridIsFiftyByFiftyCellsOfEighty)
{
    EXPECT_EQ(m_grid.GetColumns(), 50);
    EXPECT_EQ(m_grid.GetRows(), 50);
    EXPECT_FLOAT_EQ(m_grid.GetCellWidth(), 80.0f);
    EXPECT_FLOAT_EQ(m_grid.GetCellHeight(), 80.0f);
}

TEST_F(SectorGridTest, CellsAreNumberedColumnPlusRowTimesColumnsAndClampedAtTheEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        int cell;
    } cases[] = {
        {-2400.0f, -2000.0f, 0},
        {-2320.1f, -2000.0f, 0},   // still column 0 (79.9 into it)
        {-2320.0f, -2000.0f, 1},
        {-2400.0f, -1920.0f, 50},  // row 1
        {1599.0f, 1999.0f, 2499},
        {1600.0f, 2000.0f, 2499},  // the max bound itself is in the last cell
        {3000.0f, 0.0f, 49 + 25 * 50},
        {-9000.0f, -9000.0f, 0},
        {nan, nan, 0},
        {inf, -inf, 49},
        {-inf, inf, 49 * 50},
    };
    // Column and row are clamped separately. For (3000, 0) the column is (3000 + 2400) / 80 =
    // 67.5, clamped to 49, and the row is 2000 / 80 = 25, giving cell 49 + 25 * 50 = 1299. NaN
    // falls into column and row 0.
    for (const Case& c : cases)
        EXPECT_EQ(m_grid.CellOf(c.x, c.y), c.cell) << c.x << ", " << c.y;
}

TEST_F(SectorGridTest, SearchVisitsEveryEntityInTheOverlappingCellsOnly)
{
    Put(1, 0.0f, 0.0f);
    Put(2, 79.0f, 0.0f);    // (79 + 2400) / 80 = 30.99: column 30 like x = 0
    Put(3, 81.0f, 0.0f);    // column 31
    Put(4, 300.0f, 300.0f); // far away
    // A half-size of 1 around x = 1 covers column 30 only.
    EXPECT_EQ(Visited(m_grid, 1.0f, 1.0f, 1.0f), (std::vector<int>{1, 2}));
    // No exact distance test: the whole overlapping cell counts.
    EXPECT_EQ(Visited(m_grid, 1.0f, 1.0f, 100.0f), (std::vector<int>{1, 2, 3}));
    // A half-size of 0 still visits the one cell that holds the point.
    EXPECT_EQ(Visited(m_grid, 300.0f, 300.0f, 0.0f), (std::vector<int>{4}));
}

// Placing and searching clamp alike. The entity at x = 3000 is filed in column 49, and a search
// over x from 1570 to 1610 ends in that same column.
TEST_F(SectorGridTest, EntitiesOutsideTheBoundsAreFoundBySearchesAtTheEdge)
{
    Put(1, 3000.0f, 0.0f);
    Put(2, 0.0f, -5000.0f);
    EXPECT_EQ(Visited(m_grid, 1590.0f, 0.0f, 20.0f), (std::vector<int>{1}));
    EXPECT_EQ(Visited(m_grid, 0.0f, -1990.0f, 5.0f), (std::vector<int>{2}));
    // A search centred far outside reaches the edge cells too.
    EXPECT_EQ(Visited(m_grid, 5000.0f, 0.0f, 10.0f), (std::vector<int>{1}));
}

TEST_F(SectorGridTest, MoveAndRemoveKeepEveryCellListIntact)
{
    // Three in one cell, so that head, middle and tail removals are all hit.
    CEntity& a = Put(1, 10.0f, 10.0f);
    // Added second of three, so it is the middle of the list whichever end new entries go to.
    CEntity& b = Put(2, 11.0f, 10.0f);
    CEntity& c = Put(3, 12.0f, 10.0f);
    SetEntityPosition(b, Vector3(500.0f, 500.0f, 0.0f));  // middle leaves
    EXPECT_EQ(Visited(m_grid, 10.0f, 10.0f, 0.0f), (std::vector<int>{1, 3}));
    EXPECT_EQ(Visited(m_grid, 500.0f, 500.0f, 0.0f), (std::vector<int>{2}));
    m_grid.Remove(c.m_gridNode);  // head
    // -1 marks an entity that is in no cell.
    EXPECT_EQ(c.m_nGridCell, -1);
    m_grid.Remove(c.m_gridNode);  // a second removal does nothing
    EXPECT_EQ(Visited(m_grid, 10.0f, 10.0f, 0.0f), (std::vector<int>{1}));
    SetEntityPosition(a, Vector3(500.0f, 501.0f, 0.0f));  // the last one leaves
    EXPECT_EQ(Visited(m_grid, 10.0f, 10.0f, 0.0f), (std::vector<int>{}));
    EXPECT_EQ(Visited(m_grid, 500.0f, 500.0f, 0.0f), (std::vector<int>{1, 2}));
    // Moving within its own cell keeps it there once.
    SetEntityPosition(a, Vector3(501.0f, 501.0f, 0.0f));
    EXPECT_EQ(Visited(m_grid, 500.0f, 500.0f, 0.0f), (std::vector<int>{1, 2}));
}

TEST_F(SectorGridTest, VisitorMayMoveTheEntityItIsGiven)
{
    for (int id = 1; id <= 4; ++id)
        Put(id, 10.0f, 10.0f);
    std::vector<int> seen;
    // The visitor relinks each entity into another cell during the walk, so Query must not follow
    // the link of an entity after handing it out. The target lies outside the searched cell, so a
    // moved entity is not met again.
    m_grid.Query(10.0f, 10.0f, 0.0f, [&seen](CEntity& e) {
        seen.push_back(e.GetId());
        SetEntityPosition(e, Vector3(-1000.0f, 1000.0f, 0.0f));
    });
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(Visited(m_grid, -1000.0f, 1000.0f, 0.0f), (std::vector<int>{1, 2, 3, 4}));
}

TEST(SectorGridBuild, BadBoundsTakeTheirDefaultsAndCountsAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float minX, minY, maxX, maxY;
        int columns, rows;
        float eMinX, eMinY, eMaxX, eMaxY;
        int eColumns, eRows;
    } cases[] = {
        {-1000, -500, 1000, 500, 20, 10, -1000, -500, 1000, 500, 20, 10},
        {-4001, -2000, 4000, 2000, 50, 50, -2400, -2000, 4000, 2000, 50, 50},  // beyond -4000
        {-4000, -2000, 4000.5f, 2000, 50, 50, -4000, -2000, 1600, 2000, 50, 50},
        {nan, -2000, 1000, 2000, 50, 50, -2400, -2000, 1000, 2000, 50, 50},
        {500, 0, 500, 100, 50, 50, -2400, 0, 1600, 100, 50, 50},  // min not below max: both x defaults
        {0, 900, 100, -900, 50, 50, 0, -2000, 100, 2000, 50, 50},
        {-2400, -2000, 1600, 2000, 0, -3, -2400, -2000, 1600, 2000, 1, 1},
        {-2400, -2000, 1600, 2000, 101, 1000, -2400, -2000, 1600, 2000, 100, 100},
    };
    // A bound that is NaN or beyond 4000 in size is replaced alone. If min is then not below max,
    // both bounds of that axis take their defaults and the other axis keeps its own. Counts are
    // clamped to 1 to 100.
    for (const Case& c : cases) {
        auto grid = std::make_unique<CSectorGrid>();
        grid->Build(c.minX, c.minY, c.maxX, c.maxY, c.columns, c.rows);
        SCOPED_TRACE(testing::Message() << c.minX << " " << c.minY << " " << c.maxX << " " << c.maxY << " " << c.columns
                                        << "x" << c.rows);
        EXPECT_FLOAT_EQ(grid->GetMinX(), c.eMinX);
        EXPECT_FLOAT_EQ(grid->GetMinY(), c.eMinY);
        EXPECT_FLOAT_EQ(grid->GetMaxX(), c.eMaxX);
        EXPECT_FLOAT_EQ(grid->GetMaxY(), c.eMaxY);
        EXPECT_EQ(grid->GetColumns(), c.eColumns);
        EXPECT_EQ(grid->GetRows(), c.eRows);
        // A point past both maxima must land in the last cell, for example 20 * 10 - 1 = 199 in
        // the first case. This shows that CellOf uses the repaired values.
        EXPECT_EQ(grid->CellOf(c.eMaxX + 1.0f, c.eMaxY + 1.0f), c.eColumns * c.eRows - 1);
    }
}

TEST(SectorGridBuild, RebuildingUnlinksWhatWasPlaced)
{
    CSectorGrid grid;
    CEntity e(EntityKind::Pickup, 7, 7);
    JoinGrid(e, grid);
    grid.Build(-100, -100, 100, 100, 2, 2);
    EXPECT_FALSE(e.m_gridNode.IsLinked());
    EXPECT_EQ(e.m_nGridCell, -1);
    SetEntityPosition(e, Vector3(50, 50, 0));
    // The entity still knows its grid after the rebuild, so a move links it again. Cells are now
    // 100 wide and high: (50 + 100) / 100 gives column 1 and row 1, so the cell is 1 + 1 * 2 = 3.
    EXPECT_EQ(e.m_nGridCell, 3);
    LeaveGrid(e);
}

}  // namespace
