// Loading and saving all settings against reading and writing the same 58
// values with the registry layer directly, in alternating rounds on one store file.
#include "bench/support/BenchPair.h"
#include "platform/registry/Registry.h"
#include "store/Kestsettings.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString BaseKey() { return "\\" + velm::SettingsBaseKey(); }

// Every value stored once, as a saved program leaves them.
void Prepare() {
  TKestrovaSettings s;
  s.SettingsLoad();
  s.SettingsSave();
}

}  // namespace

int main(int argc, char** argv) {
  using velm::bench::SecondsPerCall;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Prepare();
  TKestrovaSettings loaded;
  loaded.SettingsLoad();
  velm::bench::PairOptions options;
  options.rounds = 21;
  options.unit = velm::bench::Unit::Microseconds;
  // A load or a save takes well under a millisecond: each round repeats it
  // for ~20 ms, longer than a busy machine lets a process run at a stretch,
  // so every round of both sides takes its share of waiting for the
  // processor and the medians compare the work, not which rounds were
  // interrupted.
  constexpr int kLoads = 100, kSaves = 40;
  velm::bench::Pair("settings_load",
      [&] {
        TKestrovaSettings s;
        return SecondsPerCall(kLoads, [&] {
          s.SettingsLoad();
          benchmark::DoNotOptimize(s.tab_chars);
        });
      },
      [&] {
        return SecondsPerCall(kLoads, [&] {
          TRegistry reg;
          reg.OpenKey(BaseKey(), true);
          int sum = 0;
          for (const auto& d : velm::SettingDescriptors()) {
            const QString name = QString::fromLatin1(d.name);
            if (reg.GetDataType(name) == TRegDataType::rdString) sum += int(reg.ReadString(name).size());
          }
          benchmark::DoNotOptimize(sum);
        });
      }, options);
  velm::bench::Pair("settings_save", [&] { return SecondsPerCall(kSaves, [&] { loaded.SettingsSave(); }); },
      [&] {
        return SecondsPerCall(kSaves, [&] {
          TRegistry reg;
          reg.OpenKey(BaseKey(), true);
          for (const auto& d : velm::SettingDescriptors())
            reg.WriteString(QString::fromLatin1(d.name), velm::SettingText(loaded, d));
        });
      }, options);
  return velm::bench::Main(argc, argv);
}
