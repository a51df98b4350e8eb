// The app's look: drawing every launcher icon from a big logo, and a branding pass that finds
// nothing to change, each beside its baseline. Needs the flutter stand-in on PATH (run.sh).
#include "services/scaffold/generated_files.h"
#include "services/scaffold/launcher_icons.h"
#include "services/scaffold/scaffold_writer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Velmora;

namespace {

/// A project with an app folder made by flutter create and a 4096-pixel logo.
struct Bed {
    // The temporary folder, and the project inside it, is removed when the Bed is destroyed, which
    // for the static in bed() is at program exit.
    QTemporaryDir dir;
    VelmoraProject project;

    // The constructor runs once per process: a flutter create, a drawn logo and a first branding
    // pass, so later passes start from files already branded.
    Bed()
    {
        project = VelmoraProject::create(dir.filePath(QStringLiteral("shop")));
        project.name = QStringLiteral("Shop");
        QDir().mkpath(project.folder);
        QProcess flutter;
        flutter.setWorkingDirectory(project.folder);
        flutter.start(QStringLiteral("flutter"),
            { QStringLiteral("create"), QStringLiteral("--project-name"), QStringLiteral("app"),
                QStringLiteral("--org"), QStringLiteral("com.shop"), QStringLiteral("--platforms"),
                QStringLiteral("android,ios,web,windows,macos,linux"), QStringLiteral("app") });
        // A timeout of -1 waits as long as flutter takes; its exit status is not checked here.
        flutter.waitForFinished(-1);

        // A logo with detail everywhere, as a photographed or drawn logo has.
        QImage logo(4096, 4096, QImage::Format_ARGB32);
        // The transparent fill keeps everything outside the ellipse see-through.
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 4096, 4096);
        gradient.setColorAt(0, QColor(0x3F, 0x51, 0xB5));
        gradient.setColorAt(1, QColor(0xE9, 0x1E, 0x63));
        painter.setBrush(gradient);
        painter.setPen(QPen(Qt::white, 40));
        // The ellipse is inset by 200 pixels on every side: 200 + 3696 = 3896, leaving 200 to the
        // 4096 edge.
        painter.drawEllipse(QRect(200, 200, 3696, 3696));
        // 64 lines whose top ends run from x 400 to 3550 and bottom ends from 3700 down to 1810,
        // so they fan across the ellipse.
        for (int i = 0; i < 64; ++i)
            painter.drawLine(400 + i * 50, 800, 3700 - i * 30, 3300);
        painter.end();
        // The .velmora folder is made first because QImage::save does not create missing folders.
        QDir().mkpath(project.resolve(QStringLiteral(".velmora")));
        logo.save(project.resolve(QStringLiteral(".velmora/logo.png")), "PNG");
        project.logo = QStringLiteral(".velmora/logo.png");

        ScaffoldWriter writer(project.folder);
        // This first pass writes the branding files, so BM_WriteBrandingNothingChanged later finds
        // them already in place.
        GeneratedFiles::writeBranding(writer, project);
        writer.finish();
    }

    // A fresh writer is built on each call just to ask LauncherIcons for the icon list.
    QList<LauncherIcons::Target> targets()
    {
        ScaffoldWriter writer(project.folder);
        return LauncherIcons::targets(writer);
    }
};

// The function-local static builds the Bed lazily on the first call and shares it among all four
// benchmarks.
Bed& bed()
{
    static Bed instance;
    return instance;
}

void BM_IconsFromABigLogo(benchmark::State& state)
{
    // Calling bed() before the timed loop keeps the one-time setup out of the first iteration.
    bed();
    for (auto _ : state) {
        // Without the stamp every icon is decoded, drawn and encoded again.
        QFile::remove(bed().project.resolve(QStringLiteral(".velmora/app-icons.json")));
        ScaffoldWriter writer(bed().project.folder);
        LauncherIcons::writeAppIcons(writer, bed().project);
        writer.finish();
    }
}

// The baseline does the same resizes in a single ImageMagick convert run, from the same logo to
// the same sizes.
void BM_ConvertOfTheSameSizes(benchmark::State& state)
{
    QTemporaryDir out;
    QStringList arguments { bed().project.resolve(QStringLiteral(".velmora/logo.png")) };
    int n = 0;
    // Each group clones the loaded logo, resizes the clone, writes it and deletes it, so every
    // size is made from the full logo; n numbers the outputs 0.png, 1.png and so on.
    const auto add = [&](int side) {
        const QString size = QStringLiteral("%1x%1").arg(side);
        arguments << QStringLiteral("(") << QStringLiteral("+clone") << QStringLiteral("-resize") << size
                  << QStringLiteral("-write") << out.filePath(QStringLiteral("%1.png").arg(n++))
                  << QStringLiteral("+delete") << QStringLiteral(")");
    };
    for (const LauncherIcons::Target& target : bed().targets()) {
        // An .ico target becomes one output per entry of kIcoSizes; every other target becomes
        // one, at its width.
        if (target.format == LauncherIcons::Target::Format::ico) {
            for (const int side : LauncherIcons::kIcoSizes)
                add(side);
        } else {
            add(target.size.width());
        }
    }
    // The final null: output discards the original image left after the groups.
    arguments << QStringLiteral("null:");
    for (auto _ : state) {
        QProcess convert;
        convert.start(QStringLiteral("/usr/bin/convert"), arguments);
        convert.waitForFinished(-1);
        // A non-zero exit marks the run as failed with convert's error text.
        if (convert.exitCode() != 0)
            state.SkipWithError(convert.readAllStandardError().constData());
    }
}

/// What a branding pass reads: every file it writes or patches, and the logo.
QStringList brandingFiles()
{
    QStringList files { QStringLiteral(".velmora/logo.png"), QStringLiteral("app/assets/logo.png"),
        QStringLiteral("app/pubspec.yaml"), QStringLiteral("app/lib/core/theme.dart"),
        QStringLiteral("app/lib/core/icons.dart"),
        QStringLiteral("app/android/app/src/main/AndroidManifest.xml"),
        QStringLiteral("app/ios/Runner/Info.plist"), QStringLiteral("app/web/index.html"),
        QStringLiteral("app/web/manifest.json"), QStringLiteral("app/windows/runner/main.cpp"),
        QStringLiteral("app/windows/runner/Runner.rc"), QStringLiteral("app/windows/CMakeLists.txt"),
        QStringLiteral(".velmora/scaffold-files.json") };
    for (const LauncherIcons::Target& target : bed().targets())
        files << target.path;
    // The list holds project-relative paths until here, where each is turned into a full path.
    for (QString& file : files)
        file = bed().project.resolve(file);
    return files;
}

void BM_WriteBrandingNothingChanged(benchmark::State& state)
{
    bed();
    for (auto _ : state) {
        ScaffoldWriter writer(bed().project.folder);
        GeneratedFiles::writeBranding(writer, bed().project);
        writer.finish();
    }
}

// The baseline only reads the branding files with cat and sends the output to the null device.
void BM_CatOfTheSameFiles(benchmark::State& state)
{
    const QStringList files = brandingFiles();
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("cat"), files);
        cat.waitForFinished(-1);
    }
}

} // namespace

// Both icon benchmarks run exactly five timed iterations.
BENCHMARK(BM_IconsFromABigLogo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ConvertOfTheSameSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WriteBrandingNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
