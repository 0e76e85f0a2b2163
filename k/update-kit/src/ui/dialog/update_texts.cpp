/*
 * Holds the updater's user-visible strings in a compile-time table and picks one row of it, either
 * for a given language or for the language active in a UI context. The context overload only works
 * out the language and passes it to the other, so one place indexes the table. Nothing here is
 * built or changed at run time. Strings reach their fields by position alone, so a new text has to
 * go into the same slot of every row; two swapped strings would still compile and show up under
 * the wrong label.
 */
#include "update/update_texts.h"

#include "ostrel/i18n/window.h"

namespace update {
namespace {

// One row per language, in the order of base::Language.
constexpr std::array<UpdateTexts, base::Language::kCount> kTexts{{
    // English (en)
    UpdateTexts{
        "Software Update",
        "Automatically check for updates",
        "Check for updates",
        "Checking…",
        "You are up to date",
        "New version",
        "Download update",
        "Downloading",
        "Show downloaded installer",
        "Install update",
        "Preparing installation…",
        "Update ready. Save your work, quit the app normally, then reopen it.",
        "Update did not complete",
    },
    // ChineseSimplified (zh-CN)
    UpdateTexts{
        "软件更新",
        "自动检查更新",
        "检查更新",
        "正在检查…",
        "已是最新版本",
        "可更新到",
        "下载更新",
        "正在下载",
        "显示已下载的安装包",
        "安装更新",
        "正在准备安装…",
        "更新已准备好。请保存工作，正常退出应用后再打开。",
        "更新未完成",
    },
    // ChineseTraditional (zh-Hant)
    UpdateTexts{
        "軟體更新",
        "自動檢查更新",
        "檢查更新",
        "正在檢查…",
        "已是最新版本",
        "可更新至",
        "下載更新",
        "正在下載",
        "顯示已下載的安裝程式",
        "安裝更新",
        "正在準備安裝…",
        "更新已準備就緒。請儲存工作，正常結束應用程式後重新開啟。",
        "更新未完成",
    },
    // Japanese (ja)
    UpdateTexts{
        "ソフトウェア更新",
        "更新を自動的に確認",
        "更新を確認",
        "確認中…",
        "最新バージョンです",
        "新しいバージョン",
        "更新をダウンロード",
        "ダウンロード中",
        "ダウンロード済みのファイルを表示",
        "更新をインストール",
        "インストールの準備中…",
        "更新の準備ができました。作業を保存し、アプリを終了して開き直してください。",
        "更新できませんでした",
    },
    // Korean (ko)
    UpdateTexts{
        "소프트웨어 업데이트",
        "자동으로 업데이트 확인",
        "업데이트 확인",
        "확인 중…",
        "최신 버전입니다",
        "새 버전",
        "업데이트 다운로드",
        "다운로드 중",
        "다운로드한 설치 파일 보기",
        "업데이트 설치",
        "설치 준비 중…",
        "업데이트가 준비되었습니다. 작업을 저장하고 앱을 종료한 후 다시 여세요.",
        "업데이트를 완료할 수 없습니다",
    },
    // German (de)
    UpdateTexts{
        "Softwareupdate",
        "Automatisch nach Updates suchen",
        "Nach Updates suchen",
        "Suche läuft…",
        "Die Version ist aktuell",
        "Neue Version",
        "Update laden",
        "Download läuft",
        "Geladene Installationsdatei anzeigen",
        "Update installieren",
        "Installation wird vorbereitet…",
        "Update bereit. Arbeit speichern, App beenden und erneut öffnen.",
        "Update fehlgeschlagen",
    },
    // French (fr)
    UpdateTexts{
        "Mises à jour",
        "Rechercher automatiquement les mises à jour",
        "Rechercher une mise à jour",
        "Recherche en cours…",
        "Votre version est à jour",
        "Nouvelle version",
        "Télécharger la mise à jour",
        "Téléchargement",
        "Afficher le programme téléchargé",
        "Installer la mise à jour",
        "Préparation de l’installation…",
        "Mise à jour prête. Enregistrez votre travail, quittez puis rouvrez l’application.",
        "Échec de la mise à jour",
    },
    // Spanish (es)
    UpdateTexts{
        "Actualizaciones",
        "Buscar actualizaciones automáticamente",
        "Buscar actualizaciones",
        "Buscando…",
        "La versión está actualizada",
        "Nueva versión",
        "Descargar actualización",
        "Descargando",
        "Mostrar el instalador descargado",
        "Instalar actualización",
        "Preparando la instalación…",
        "Actualización lista. Guarda tu trabajo, cierra la aplicación y vuelve a abrirla.",
        "No se pudo actualizar",
    },
    // Portuguese (pt)
    UpdateTexts{
        "Atualizações",
        "Verificar atualizações automaticamente",
        "Verificar atualizações",
        "Verificando…",
        "A versão está atualizada",
        "Nova versão",
        "Baixar atualização",
        "Baixando",
        "Mostrar o instalador baixado",
        "Instalar atualização",
        "Preparando a instalação…",
        "Atualização pronta. Salve seu trabalho, feche e reabra o aplicativo.",
        "Falha na atualização",
    },
    // Russian (ru)
    UpdateTexts{
        "Обновление программы",
        "Автоматически проверять обновления",
        "Проверить обновления",
        "Проверка…",
        "Установлена актуальная версия",
        "Новая версия",
        "Скачать обновление",
        "Загрузка",
        "Показать загруженный установщик",
        "Установить обновление",
        "Подготовка к установке…",
        "Обновление готово. Сохраните работу, закройте и снова откройте приложение.",
        "Не удалось обновить",
    },
}};

}  // namespace

// The returned reference points into the constant table, which lives as long as the program, so a
// caller may keep it without copying. It stays tied to the row chosen at the time of the call:
// after a language change the old reference still yields the old texts, and the function must be
// called again.
const UpdateTexts& update_texts(base::Language language) {
  // The index is the row number: 0 gives English, 3 Japanese, 5 German. operator[] does no range
  // check, so index() must stay below kCount. If kCount grows without a new row here, the table
  // still compiles and its last row is filled with default values instead of texts; a language
  // inserted in the middle shifts the rows after it.
  return kTexts[language.index()];
}

// Looks the language up anew on each call and caches nothing, so code that calls this while
// drawing follows a language switch.
const UpdateTexts& update_texts(ui::Context& ctx) {
  // The argument is a language, not a context, so this resolves to the overload above and does not
  // recurse.
  return update_texts(ostrel::active_language(ctx));
}

}  // namespace update
