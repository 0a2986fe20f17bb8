// Loading and saving all settings against reading and writing the same 58
// values with the registry layer directly, in the same run and store file.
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

void BM_SettingsLoad(benchmark::State& state) {
  Prepare();
  TKestrovaSettings s;
  for (auto _ : state) {
    s.SettingsLoad();
    benchmark::DoNotOptimize(s.tab_chars);
  }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

void BM_RawRegistryRead58(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    TRegistry reg;
    reg.OpenKey(BaseKey(), true);
    int sum = 0;
    for (const auto& d : velm::SettingDescriptors()) {
      const QString name = QString::fromLatin1(d.name);
      if (reg.GetDataType(name) == TRegDataType::rdString) sum += int(reg.ReadString(name).size());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RawRegistryRead58)->Unit(benchmark::kMicrosecond);

void BM_SettingsSave(benchmark::State& state) {
  Prepare();
  TKestrovaSettings s;
  s.SettingsLoad();
  for (auto _ : state) s.SettingsSave();
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

void BM_RawRegistryWrite58(benchmark::State& state) {
  Prepare();
  TKestrovaSettings s;
  s.SettingsLoad();
  for (auto _ : state) {
    TRegistry reg;
    reg.OpenKey(BaseKey(), true);
    for (const auto& d : velm::SettingDescriptors())
      reg.WriteString(QString::fromLatin1(d.name), velm::SettingText(s, d));
  }
}
BENCHMARK(BM_RawRegistryWrite58)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
