/*
 * Builds the About content as a centred column of logo, name, version and a wrapped description.
 * It puts that column into a 440-wide AppDialog whose only action is Close, opens the dialog and
 * returns it.
 */
#include "widgets/about_dialog.h"

#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QLabel>
#include <QPushButton>

namespace Velmora {

using namespace Layouting;

AppDialog* openAboutDialog(QWidget* host)
{
    auto* name = makeLabel(QStringLiteral("Velmora"), QStringLiteral("title"));
    auto* version
        = makeLabel(QStringLiteral("Version ") + QStringLiteral(VELMORA_VERSION), QStringLiteral("muted"));
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* blurb = makeLabel(
        QStringLiteral(
            "Builds Flutter apps with a Node.js API from a description. The output is plain code."),
        QStringLiteral("soft"));
    // Wrapping and centring let the description break into lines within the dialog's width instead
    // of widening it.
    blurb->setWordWrap(true);
    blurb->setAlignment(Qt::AlignHCenter);
    auto* content = Column {
        aligned(new AppLogo(56), Qt::AlignHCenter),
        Space { 14 },
        aligned(name, Qt::AlignHCenter),
        Space { 2 },
        aligned(version, Qt::AlignHCenter),
        Space { 12 },
        blurb,
    }
                        .margins(0, 8, 0, 4)
                        .emerge();

    QPushButton* close = AppDialog::actionButton(QStringLiteral("Close"), QVariant());
    AppDialogOptions options;
    options.width = 440;
    options.actions = { close };
    auto* dialog = new AppDialog(host, content, QStringLiteral("About Velmora"), options);
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    dialog->open();
    return dialog;
}

} // namespace Velmora
