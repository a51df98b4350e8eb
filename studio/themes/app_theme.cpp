/*
 * Builds the application's look from a StudioPalette: one Qt style sheet with its colour
 * references filled in from the palette, a QPalette for widgets that draw without the sheet, and
 * the interface and fixed-width fonts. styleSheet passes the embedded sheet text through
 * substituteColors. That function finds each "$name", asks the palette for the colour, falls back
 * to derived for colours computed from the palette, and writes the colour out with hex. Apart from
 * the compiled pattern, nothing here keeps state, so each call builds a fresh result from the
 * palette it is given.
 */
#include "themes/app_theme.h"

#include <QFontDatabase>
#include <QRegularExpression>

namespace Velmora {

namespace {

// Colours given as "$name" are the palette's; "$name/NN" is that colour at NN % opacity.
const char* kStyleSheet = R"css(
QWidget { color: $text; selection-background-color: $accent; selection-color: $onAccent; }
QMainWindow, QWidget[role="screen"] { background: $bg; }
QWidget[role="panel"] { background: $panel; }
QWidget[role="chrome"] { background: $chrome; border-bottom: 1px solid $border; }
QFrame[role="card"] { background: $surface; border: 1px solid $border; border-radius: 12px; }
QFrame[role="card"][clickable="true"]:hover { border-color: $borderStrong; }
QFrame[role="divider"] { background: $divider; border: none; min-height: 1px; max-height: 1px; }
QFrame[role="overlay"] { background: $scrim; }
QFrame[role="dialog"] { background: $surface; border: 1px solid $borderStrong; border-radius: 14px; }
QFrame[role="dialogHeader"] { background: transparent; border: none; border-bottom: 1px solid $divider; border-radius: 0; }
QFrame[role="dialogFooter"] { background: transparent; border: none; border-top: 1px solid $divider; border-radius: 0; }

QLabel { background: transparent; }
QLabel[role="title"] { font-size: 22px; font-weight: 700; color: $text; }
QLabel[role="heading"] { font-size: 16px; font-weight: 600; color: $text; }
QLabel[role="strong"] { font-weight: 600; color: $text; }
QLabel[role="soft"] { color: $textSoft; }
QLabel[role="muted"] { color: $muted; }
QLabel[role="faint"] { color: $faint; }
QLabel[role="accent"] { color: $accentText; }
QLabel[role="error"] { color: $error; }
QLabel[role="success"] { color: $successText; }
QLabel[role="section"] { color: $muted; font-size: 11px; font-weight: 600; }
QLabel[role="mono"] { color: $textSoft; }
QLabel[role="windowTitle"] { color: $onAccent; font-weight: 600; font-size: 13px; }

QPushButton, QToolButton[kind="button"] {
    background: $surface; color: $text; border: 1px solid $borderStrong; border-radius: 8px;
    padding: 6px 14px; min-height: 20px; font-weight: 500;
}
QPushButton:hover { background: $raised; border-color: $faint; }
QPushButton:pressed { background: $selected; }
QPushButton:focus { border-color: $accent; }
QPushButton:disabled { color: $faint; border-color: $border; background: $surface; }
QPushButton[kind="filled"] { background: $accent; color: $onAccent; border: 1px solid $accent; }
QPushButton[kind="filled"]:hover { background: $accentHover; border-color: $accentHover; }
QPushButton[kind="filled"]:pressed { background: $accentPressed; }
QPushButton[kind="filled"]:focus { border-color: $accentBright; }
QPushButton[kind="filled"]:disabled { background: $raised; color: $faint; border-color: $border; }
QPushButton[kind="text"] { background: transparent; border: 1px solid transparent; color: $accentText; padding: 6px 10px; }
QPushButton[kind="text"]:hover { background: $accentSoft; }
QPushButton[kind="text"]:disabled { color: $faint; background: transparent; }
QPushButton[kind="danger"] { color: $error; border-color: $error; background: transparent; }
QPushButton[kind="danger"]:hover { background: $errorSoft; }
QPushButton[kind="dangerFilled"] { background: $error; color: $onError; border: 1px solid $error; }
QPushButton[kind="dangerFilled"]:hover { background: $errorHover; border-color: $errorHover; }

QToolButton { background: transparent; border: 1px solid transparent; border-radius: 8px; padding: 4px; color: $textSoft; }
QToolButton:hover { background: $raised; border-color: $border; }
QToolButton:pressed, QToolButton:checked { background: $selected; }
QToolButton:disabled { color: $faint; }
QToolButton::menu-indicator { image: none; width: 0; }
QToolButton[kind="window"] { border: none; border-radius: 0; padding: 0; background: transparent; }
QToolButton[kind="window"]:hover { background: $titleHover; }
QToolButton[kind="window"]:pressed { background: $titlePressed; }
QToolButton[kind="windowClose"] { border: none; border-radius: 0; padding: 0; background: transparent; }
QToolButton[kind="windowClose"]:hover { background: #E5484D; }
QToolButton[kind="windowClose"]:pressed { background: #C4373C; }

QMenuBar { background: transparent; border: none; spacing: 2px; padding: 0; }
QMenuBar::item { background: transparent; color: $onAccent; padding: 4px 10px; border-radius: 6px; margin: 5px 0; }
QMenuBar::item:selected { background: $titleHover; }
QMenuBar::item:pressed { background: $titlePressed; }

QMenu { background: $surface; border: 1px solid $borderStrong; border-radius: 10px; padding: 6px; }
QMenu::item { color: $text; padding: 7px 28px 7px 12px; border-radius: 6px; margin: 0; }
QMenu::item:selected { background: $selected; }
QMenu::item:disabled { color: $muted; background: transparent; }
QMenu::icon { padding-left: 10px; }
QMenu::separator { height: 1px; background: $divider; margin: 5px 6px; }
QMenu::indicator { width: 14px; height: 14px; padding-left: 8px; }
QMenu::right-arrow { width: 10px; height: 10px; margin-right: 8px; }

QToolTip { background: $raised; color: $text; border: 1px solid $borderStrong; border-radius: 6px; padding: 5px 8px; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox {
    background: $code; color: $text; border: 1px solid $borderStrong; border-radius: 8px; padding: 6px 10px;
    selection-background-color: $accent; selection-color: $onAccent;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus { border-color: $accent; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { color: $faint; border-color: $border; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background: $surface; border: 1px solid $borderStrong; selection-background-color: $selected; selection-color: $text; outline: none; }

QCheckBox, QRadioButton { background: transparent; spacing: 8px; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid $borderStrong; border-radius: 4px; background: $code; }
QCheckBox::indicator:hover { border-color: $accent; }
QCheckBox::indicator:checked { background: $accent; border-color: $accent; image: url(:/velmora/icons/checkbox-checked.svg); }
QCheckBox::indicator:disabled { background: $surface; border-color: $border; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: $borderStrong; border-radius: 3px; min-height: 32px; margin: 0 2px; }
QScrollBar::handle:horizontal { background: $borderStrong; border-radius: 3px; min-width: 32px; margin: 2px 0; }
QScrollBar::handle:hover { background: $faint; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)css";

// Writes a colour as style-sheet text. A fully opaque colour becomes QColor's "#rrggbb" form. Any
// other colour becomes an rgba() call with 0–255 channels, so translucent colours keep their
// alpha: QColor(255, 255, 255, 36) becomes "rgba(255, 255, 255, 36)".
QString hex(const QColor& color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

/// Colours the style sheet needs beyond the palette's own.
QColor derived(const QString& name, const StudioPalette& palette)
{
    // Names are tested one at a time, and a name none of them match gives an invalid QColor, which
    // substituteColors takes as unknown. Hover and pressed accents are the accent mixed 12 %
    // towards white and 15 % towards black: a channel of 0 moving 12 % towards 255 becomes
    // qRound(30.6) = 31.
    if (name == QLatin1String("accentHover"))
        return mixColors(palette.accent, Qt::white, 0.12);
    if (name == QLatin1String("accentPressed"))
        return mixColors(palette.accent, Qt::black, 0.15);
    // The error hover lightens on the dark palette and darkens on the light one.
    if (name == QLatin1String("errorHover"))
        return mixColors(palette.error, palette.isDark() ? Qt::white : Qt::black, 0.12);
    // This is the text colour on a filled error button: the dark palette's background when dark,
    // plain white when light.
    if (name == QLatin1String("onError"))
        return palette.isDark() ? palette.bg : QColor(Qt::white);
    // Title-bar hover and press are translucent white, the same in both palettes, and hex writes
    // them as rgba().
    if (name == QLatin1String("titleHover"))
        return QColor(255, 255, 255, 36);
    if (name == QLatin1String("titlePressed"))
        return QColor(255, 255, 255, 60);
    // The overlay scrim depends on brightness, and its alpha below 255 leaves the content beneath
    // it visible.
    if (name == QLatin1String("scrim"))
        return palette.isDark() ? QColor(2, 5, 10, 170) : QColor(15, 23, 42, 90);
    return {};
}

} // namespace

// Copies css into result piece by piece: the text between matches unchanged, then the replacement
// for each match. The palette's own names are tried before derived, so a palette colour wins over
// a derived one of the same name. For "color: $text;" the match is "$text", captured(1) is "text",
// and the output is "color: " followed by hex(palette.text) and then ";".
QString AppTheme::substituteColors(QString css, const StudioPalette& palette)
{
    // Only letters may follow the dollar sign, so a name ends at the first non-letter: in
    // "$accent;" the name is "accent". The pattern is static, so it is compiled only once.
    static const QRegularExpression reference(QStringLiteral("\\$([A-Za-z]+)"));
    QString result;
    // Reserves room beyond the input because a replacement can be longer than its reference: "$bg"
    // (3 characters) becomes "#rrggbb" (7).
    result.reserve(css.size() + 1024);
    // last is the index just past the previous match; the text from there to the next match's
    // start is copied as it stands.
    qsizetype last = 0;
    auto it = reference.globalMatch(css);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(css).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QColor color = palette.color(name);
        if (!color.isValid())
            color = derived(name, palette);
        // A name that neither the palette nor derived knows is left as written, dollar sign
        // included.
        result += color.isValid() ? hex(color) : match.captured(0);
        last = match.capturedEnd();
    }
    // Copies the tail after the last match; when nothing matched, this copies the whole of css.
    result += QStringView(css).mid(last);
    return result;
}

// The sheet is converted and filled in on every call, with no cache, so a call after a palette
// switch yields the new colours.
QString AppTheme::styleSheet(const StudioPalette& palette)
{
    return substituteColors(QString::fromUtf8(kStyleSheet), palette);
}

// Each setColor without a group sets that role in every colour group. The Disabled group is then
// overridden for widgets and styles that read QPalette rather than the sheet.
QPalette AppTheme::qpalette(const StudioPalette& p)
{
    QPalette palette;
    palette.setColor(QPalette::Window, p.bg);
    palette.setColor(QPalette::WindowText, p.text);
    palette.setColor(QPalette::Base, p.code);
    palette.setColor(QPalette::AlternateBase, p.panel);
    palette.setColor(QPalette::ToolTipBase, p.raised);
    palette.setColor(QPalette::ToolTipText, p.text);
    palette.setColor(QPalette::PlaceholderText, p.faint);
    palette.setColor(QPalette::Text, p.text);
    palette.setColor(QPalette::Button, p.surface);
    palette.setColor(QPalette::ButtonText, p.text);
    palette.setColor(QPalette::BrightText, p.onAccent);
    palette.setColor(QPalette::Light, p.borderStrong);
    palette.setColor(QPalette::Midlight, p.border);
    palette.setColor(QPalette::Mid, p.border);
    palette.setColor(QPalette::Dark, p.chrome);
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, p.accent);
    palette.setColor(QPalette::HighlightedText, p.onAccent);
    palette.setColor(QPalette::Link, p.accentText);
    palette.setColor(QPalette::LinkVisited, p.accentBright);
    // This must come after the all-group assignments above, which would otherwise overwrite these
    // disabled colours.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, p.faint);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, p.raised);
    return palette;
}

// setFamilies lets Qt use the first family in the list that is installed. The size is set in
// pixels, not points.
QFont AppTheme::font()
{
    static const QStringList preferred { QStringLiteral("Inter"), QStringLiteral("SF Pro Text"),
        QStringLiteral("Segoe UI"), QStringLiteral("Cantarell"), QStringLiteral("Noto Sans"),
        QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans") };
    QFont font;
    font.setFamilies(preferred);
    font.setPixelSize(13);
    // With no hinting and antialiasing preferred, glyphs follow their outlines instead of snapping
    // to the pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont AppTheme::monospaceFont(int pixelSize)
{
    // Starts from the system's fixed-width font and puts its family last in the list, so if none
    // of the named families is installed, the system's monospace font is still used.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({ QStringLiteral("JetBrains Mono"), QStringLiteral("SF Mono"), QStringLiteral("Menlo"),
        QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), font.family() });
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace Velmora
