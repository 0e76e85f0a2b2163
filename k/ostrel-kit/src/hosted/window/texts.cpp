// The hosted window's chrome texts, compiled in for the ten languages in Language order.

#include <array>

#include "ostrel/hosted/window.h"

namespace ostrel {
namespace {

constexpr std::array<HostedChromeTexts, Language::kCount> kTexts{{
    {"Connecting module…", "ACTIVE", "BYPASSED", "Toggle bypass", "Reset to default size", "Play",
     "Pause", "Close"},
    {"正在连接模块…", "已启用", "已旁通", "切换旁通", "恢复默认尺寸", "播放", "暂停", "关闭"},
    {"正在連線模組…", "已啟用", "已旁通", "切換旁通", "恢復預設尺寸", "播放", "暫停", "關閉"},
    {"モジュールに接続中…", "有効", "バイパス", "バイパス切替", "標準サイズに戻す", "再生",
     "一時停止", "閉じる"},
    {"모듈 연결 중…", "활성", "바이패스", "바이패스 전환", "기본 크기로 재설정", "재생",
     "일시 정지", "닫기"},
    {"Modul wird verbunden…", "AKTIV", "BYPASS", "Bypass umschalten",
     "Standardgröße wiederherstellen", "Wiedergabe", "Pause", "Schließen"},
    {"Connexion du module…", "ACTIF", "BYPASS", "Activer / contourner", "Réinitialiser la taille",
     "Lecture", "Pause", "Fermer"},
    {"Conectando módulo…", "ACTIVO", "BYPASS", "Alternar bypass", "Restablecer tamaño",
     "Reproducir", "Pausar", "Cerrar"},
    {"Conectando módulo…", "ATIVO", "BYPASS", "Alternar bypass", "Redefinir tamanho", "Reproduzir",
     "Pausar", "Fechar"},
    {"Подключение модуля…", "АКТИВЕН", "БАЙПАС", "Переключить байпас", "Сбросить размер",
     "Воспроизвести", "Пауза", "Закрыть"},
}};

}  // namespace

const HostedChromeTexts& hosted_chrome_texts(Language language) {
  return kTexts[language.index() < kTexts.size() ? language.index() : 0];
}

}  // namespace ostrel
