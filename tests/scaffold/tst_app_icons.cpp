// The icon table and the icons.dart it gives for each icon set.

#include "services/scaffold/app_icons.h"

#include <QSet>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(IconSet)

class AppIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableHoldsEveryShellIconOnce()
    {
        const QStringList shell { u"account"_s, u"apps"_s, u"arrowDown"_s, u"arrowUp"_s, u"brightnessAuto"_s,
            u"brokenImage"_s, u"check"_s, u"checkCircle"_s, u"chevronLeft"_s, u"chevronRight"_s, u"circle"_s,
            u"close"_s, u"darkMode"_s, u"delete"_s, u"edit"_s, u"error"_s, u"gridView"_s, u"inbox"_s,
            u"key"_s, u"lightMode"_s, u"listView"_s, u"lock"_s, u"logout"_s, u"manageAccounts"_s,
            u"moreHoriz"_s, u"refresh"_s, u"search"_s, u"sort"_s, u"upload"_s, u"visibility"_s,
            u"visibilityOff"_s };
        QSet<QString> names;
        QSet<QString> materials;
        for (const AppIconDef& row : appIcons()) {
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            QVERIFY2(!materials.contains(row.material), qPrintable(row.material));
            names.insert(row.name);
            materials.insert(row.material);
            for (IconSet set : enumValues<IconSet>())
                QVERIFY2(!row.glyph(set).isEmpty(), qPrintable(row.name));
        }
        for (const QString& name : shell)
            QVERIFY2(names.contains(name), qPrintable(name));
        QCOMPARE(appIcons().first(),
            (AppIconDef { u"home"_s, u"home"_s, u"home_outlined"_s, u"house"_s, u"house"_s,
                u"strokeRoundedHome01"_s }));
    }

    void lookupByMaterialName()
    {
        QCOMPARE(appIconForMenu(u"receipt_long"_s)->name, u"receipt");
        QCOMPARE(appIconForMenu(u"receipt"_s), std::nullopt); // the short name is not a Material name
        QCOMPARE(appIconForMenu(QString()), std::nullopt);
    }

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
        const QString text = appIconsFile(set);
        QVERIFY(text.startsWith(
            u"// Owned by Velmora. The icon set is picked in Velmora (\"App theme\"); switching\n"
            "// rewrites only this file, so pages never depend on the set.\n"_s
            + imports + u"\nconst appIconSet = '"_s + enumName(set) + u"';\n"_s));
        QVERIFY(text.contains(home));
        QCOMPARE(text.count(u"  static const IconData "_s), appIcons().size());
    }
};

QTEST_GUILESS_MAIN(AppIconsTest)
#include "tst_app_icons.moc"
