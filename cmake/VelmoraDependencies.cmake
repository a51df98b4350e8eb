# Every third-party dependency is found here, once, and exposed as a target.
# scripts/setup installs the Debian packages that provide them.

find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Gui Widgets Network Concurrent DBus Svg SvgWidgets PrintSupport HttpServer Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network DBus)
find_package(Qt6Keychain REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
add_library(Velmora::vterm ALIAS PkgConfig::VTERM)

pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
add_library(Velmora::pq ALIAS PkgConfig::LIBPQ)

pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
add_library(Velmora::mariadb ALIAS PkgConfig::MARIADB)

pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
add_library(Velmora::archive ALIAS PkgConfig::LIBARCHIVE)

pkg_check_modules(LIBCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
add_library(Velmora::crypt ALIAS PkgConfig::LIBCRYPT)

# QScintilla ships neither a CMake config nor a pkg-config file.
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATH_SUFFIXES qt6 REQUIRED)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
add_library(Velmora::qscintilla UNKNOWN IMPORTED)
set_target_properties(Velmora::qscintilla PROPERTIES
    IMPORTED_LOCATION ${QSCINTILLA_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QSCINTILLA_INCLUDE_DIR})
target_link_libraries(Velmora::qscintilla INTERFACE Qt6::Widgets Qt6::PrintSupport)

if(VELMORA_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
