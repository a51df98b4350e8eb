// The icon table and the icons.dart it gives for each icon set.

#include "services/scaffold/app_icons.h"
#include "test_support.h"

#include <QSet>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

// Registers IconSet as a metatype, so it can serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(IconSet)

class AppIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks the table's size, its first rows exactly, that names and Material names are unique,
    // that each row has a glyph in every set, and that every name the shell needs is present.
    void tableHoldsTheFixedRowsAndEveryShellIconOnce()
    {
        // Adding or removing an icon row means changing this count.
        QCOMPARE(appIcons().size(), 127);
        // Columns in order: name, Material name, then the glyphs for material, cupertino, lucide
        // and hugeicons. The home row gives Icons.home_outlined, CupertinoIcons.house,
        // LucideIcons.house and HugeIcons.strokeRoundedHome01, as iconsFile checks.
        const QList<AppIconDef> fixed {
            { u"home"_s, u"home"_s, u"home_outlined"_s, u"house"_s, u"house"_s, u"strokeRoundedHome01"_s },
            { u"dashboard"_s, u"dashboard"_s, u"dashboard_outlined"_s, u"square_grid_2x2"_s,
                u"layoutDashboard"_s, u"strokeRoundedDashboardSquare01"_s },
            { u"people"_s, u"people"_s, u"people_outline"_s, u"person_2"_s, u"users"_s,
                u"strokeRoundedUserGroup"_s },
            { u"person"_s, u"person"_s, u"person_outline"_s, u"person"_s, u"user"_s, u"strokeRoundedUser"_s },
            { u"group"_s, u"group"_s, u"groups_outlined"_s, u"person_3"_s, u"usersRound"_s,
                u"strokeRoundedUserMultiple"_s },
            { u"badge"_s, u"badge"_s, u"badge_outlined"_s, u"person_crop_rectangle"_s, u"idCard"_s,
                u"strokeRoundedId"_s },
            { u"business"_s, u"business"_s, u"business_outlined"_s, u"building_2_fill"_s, u"building2"_s,
                u"strokeRoundedBuilding03"_s },
            { u"store"_s, u"store"_s, u"store_outlined"_s, u"bag"_s, u"store"_s, u"strokeRoundedStore01"_s },
            { u"storefront"_s, u"storefront"_s, u"storefront_outlined"_s, u"cart"_s, u"store"_s,
                u"strokeRoundedStore02"_s },
            { u"inventory"_s, u"inventory_2"_s, u"inventory_2_outlined"_s, u"cube_box"_s, u"package"_s,
                u"strokeRoundedPackage"_s },
            { u"category"_s, u"category"_s, u"category_outlined"_s, u"square_stack_3d_up"_s, u"shapes"_s,
                u"strokeRoundedDashboardSquare02"_s },
            { u"cart"_s, u"shopping_cart"_s, u"shopping_cart_outlined"_s, u"cart"_s, u"shoppingCart"_s,
                u"strokeRoundedShoppingCart01"_s },
            { u"receipt"_s, u"receipt_long"_s, u"receipt_long_outlined"_s, u"doc_text"_s, u"receipt"_s,
                u"strokeRoundedInvoice01"_s },
            { u"payments"_s, u"payments"_s, u"payments_outlined"_s, u"money_dollar_circle"_s, u"banknote"_s,
                u"strokeRoundedMoney03"_s },
            { u"money"_s, u"attach_money"_s, u"attach_money"_s, u"money_dollar"_s, u"dollarSign"_s,
                u"strokeRoundedDollar01"_s },
        };
        // Only these 15 leading rows are pinned, in this order; rows after them may change without
        // touching this list.
        QCOMPARE(appIcons().first(fixed.size()), fixed);

        // Each of these names must be a row. Together with the duplicate check below, each appears
        // exactly once.
        const QStringList shell { u"account"_s, u"apps"_s, u"arrowDown"_s, u"arrowUp"_s, u"brightnessAuto"_s,
            u"brokenImage"_s, u"check"_s, u"checkCircle"_s, u"chevronLeft"_s, u"chevronRight"_s, u"circle"_s,
            u"close"_s, u"darkMode"_s, u"delete"_s, u"edit"_s, u"error"_s, u"gridView"_s, u"inbox"_s,
            u"key"_s, u"lightMode"_s, u"listView"_s, u"lock"_s, u"logout"_s, u"manageAccounts"_s,
            u"moreHoriz"_s, u"refresh"_s, u"search"_s, u"sort"_s, u"upload"_s, u"visibility"_s,
            u"visibilityOff"_s };
        QSet<QString> names;
        QSet<QString> materials;
        for (const AppIconDef& row : appIcons()) {
            // Only the name and the Material name must be unique; glyphs may repeat. Lucide
            // "store" serves both store and storefront, and cupertino "cart" serves both
            // storefront and cart.
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            QVERIFY2(!materials.contains(row.material), qPrintable(row.material));
            names.insert(row.name);
            materials.insert(row.material);
            // enumValues covers every IconSet, so a new set needs a glyph in every row.
            for (IconSet set : enumValues<IconSet>())
                QVERIFY2(!row.glyph(set).isEmpty(), qPrintable(row.name));
        }
        for (const QString& name : shell)
            QVERIFY2(names.contains(name), qPrintable(name));
    }

    // Each glyph, and each Material name, is a member of its set's class in the package version the
    // app pins; the lists (data/icon_names) say where their names come from.
    void glyphsAreNamesOfTheirSet_data()
    {
        // Each set is checked against its own list file in VELMORA_ICON_NAMES_DIR.
        QTest::addColumn<IconSet>("set");
        QTest::addColumn<QString>("list");
        QTest::newRow("material") << IconSet::material << u"material.txt"_s;
        QTest::newRow("cupertino") << IconSet::cupertino << u"cupertino.txt"_s;
        QTest::newRow("lucide") << IconSet::lucide << u"lucide.txt"_s;
        QTest::newRow("hugeicons") << IconSet::hugeicons << u"hugeicons.txt"_s;
    }
    void glyphsAreNamesOfTheirSet()
    {
        QFETCH(IconSet, set);
        QFETCH(QString, list);
        QSet<QString> known;
        // Lines are split on new lines only and compared exactly. Empty lines and lines starting
        // with # are skipped.
        const QStringList lines
            = Test::readText(QStringLiteral(VELMORA_ICON_NAMES_DIR "/") + list).split(u'\n');
        for (const QString& line : lines) {
            if (!line.isEmpty() && !line.startsWith(u'#'))
                known.insert(line);
        }
        // An empty list would fail every row below; this gives one failure naming the list file
        // instead.
        QVERIFY2(!known.isEmpty(), qPrintable(list));
        for (const AppIconDef& row : appIcons()) {
            QVERIFY2(known.contains(row.glyph(set)), qPrintable(row.name + u": "_s + row.glyph(set)));
            // For the material set, the Material name column must also be in the list, not only
            // the glyph.
            if (set == IconSet::material)
                QVERIFY2(known.contains(row.material), qPrintable(row.name + u": "_s + row.material));
        }
    }

    // appIconForMenu searches the Material name column: "receipt_long" finds the row named
    // receipt. "receipt" is a row name but no row's Material name, so it finds nothing, and
    // neither does a null string.
    void lookupByMaterialName()
    {
        QCOMPARE(appIconForMenu(u"receipt_long"_s)->name, u"receipt");
        QCOMPARE(appIconForMenu(u"receipt"_s), std::nullopt); // the short name is not a Material name
        QCOMPARE(appIconForMenu(QString()), std::nullopt);
    }

    // Each row gives the import lines the set needs and the line that home becomes, built from the
    // home row's glyph for that set.
    void iconsFile_data()
    {
        QTest::addColumn<IconSet>("set");
        QTest::addColumn<QString>("imports");
        QTest::addColumn<QString>("home");
        QTest::newRow("material") << IconSet::material << u"import 'package:flutter/material.dart';\n"_s
                                  << u"  static const IconData home = Icons.home_outlined;\n"_s;
        QTest::newRow("cupertino") << IconSet::cupertino << u"import 'package:flutter/cupertino.dart';\n"_s
                                   << u"  static const IconData home = CupertinoIcons.house;\n"_s;
        QTest::newRow("lucide") << IconSet::lucide
                                << u"import 'package:flutter/widgets.dart';\n"
                                   "import 'package:lucide_icons_flutter/lucide_icons.dart';\n"_s
                                << u"  static const IconData home = LucideIcons.house;\n"_s;
        QTest::newRow("hugeicons") << IconSet::hugeicons
                                   << u"import 'package:flutter/widgets.dart';\n"
                                      "import 'package:hugeicons/hugeicons.dart';\n"_s
                                   << u"  static const IconData home = HugeIcons.strokeRoundedHome01;\n"_s;
    }
    void iconsFile()
    {
        QFETCH(IconSet, set);
        QFETCH(QString, imports);
        QFETCH(QString, home);
        // The file must open with the fixed two-line comment, then the set's imports, a blank line
        // and the appIconSet constant named by enumName(set).
        const QString text = appIconsFile(set);
        QVERIFY(text.startsWith(
            u"// Owned by Velmora. The icon set is picked in Velmora (\"App theme\"); switching\n"
            "// rewrites only this file, so pages never depend on the set.\n"_s
            + imports + u"\nconst appIconSet = '"_s + enumName(set) + u"';\n"_s));
        QVERIFY(text.contains(home));
        // One static const IconData line per table row.
        QCOMPARE(text.count(u"  static const IconData "_s), appIcons().size());
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(AppIconsTest)
#include "tst_app_icons.moc"
