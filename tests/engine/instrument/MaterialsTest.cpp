#include "instrument/Materials.h"

#include <gtest/gtest.h>

using namespace cbx;

TEST(Materials, LookupIsExactByteForByte) {
    EXPECT_EQ(findMaterial(woods(), "Scots pine", -1), 3);
    EXPECT_EQ(findMaterial(stringMaterials(), "Steel (music wire)", -1), 1);
    EXPECT_EQ(findMaterial(plectrumMaterials(), "Delrin", -1), 0);
    EXPECT_EQ(findMaterial(attackTypes(), "Standard pluck", -1), 0);
    EXPECT_EQ(findMaterial(attackTypes(), "Scraped", -1), 3);
    for (const char* miss : {"spruce", "Spruce ", " Spruce", ""}) EXPECT_EQ(findMaterial(woods(), miss, 7), 7) << miss;
}

TEST(Materials, RowsAreClampedIntoTheTable) {
    EXPECT_STREQ(materialRow(woods(), -5).name, "Spruce");
    EXPECT_STREQ(materialRow(woods(), 99).name, "Carbon composite");
    EXPECT_STREQ(materialRow(stringMaterials(), 4).name, "Phosphor bronze");
    EXPECT_DOUBLE_EQ(materialRow(plectrumMaterials(), 2).youngsModulus, 4.0e9);
    EXPECT_DOUBLE_EQ(materialRow(attackTypes(), 1).contactWidth, 1.4);
}
