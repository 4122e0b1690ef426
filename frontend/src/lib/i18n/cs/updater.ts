// Aktualizace: stav stahování, dialog aktualizace, nastavení aktualizací.
export default {
  downloading: {
    title: "Stahování verze {version}",
    progressUnknown: "Stahování… — můžete dál pracovat.",
    progress: "{percent} % — můžete dál pracovat.",
  },
  upToDate: { title: "Máte aktuální verzi", body: "Novější verze není k dispozici." },
  failed: {
    check: "Aktualizace nelze zkontrolovat",
    download: "Aktualizaci nelze stáhnout",
    install: "Aktualizaci nelze nainstalovat",
    noSourceHint: "Toto sestavení nemá nastavený žádný zdroj aktualizací, takže je nemůže hledat. Novější verze získáte tam, odkud byla tato nainstalována.",
    serverHint: "Server aktualizací byl dostupný, ale jeho odpověď nešlo použít. Zkuste to později.",
    offlineHint: "Na počítači bez přístupu k internetu je to očekávané.",
    installHint: "Nic nebylo změněno. Můžete to zkusit znovu pomocí Zkontrolovat aktualizace.",
  },
  installing: { title: "Instalace verze {version}", body: "Po dokončení instalace se Morvantix FCS zavře a znovu spustí." },
  ready: {
    title: "Verze {version} je připravena k instalaci",
    body: "Byla stažena a ověřena; zatím nic není nainstalováno. Instalace zavře Morvantix FCS a znovu ho spustí — předtím budete vyzváni k uložení neuložené práce.",
  },
  available: {
    title: "Je k dispozici verze {version}",
    body: "Aktualizace je podepsána společností Morvantix a před instalací ověřena. Stahuje se na pozadí; kdy ji nainstalovat, rozhodnete vy.",
  },
  actions: { close: "Zavřít", later: "Později", installAndRestart: "Nainstalovat a restartovat", notNow: "Teď ne", download: "Stáhnout" },
  settings: {
    title: "Aktualizace",
    autoCheck: "Při spuštění automaticky kontrolovat aktualizace",
    note: "Aktualizace se nikdy neinstalují bez dotazu a nikdy se nepoužijí bez restartu, který zvolíte vy.",
    checkNow: "Zkontrolovat aktualizace",
    checking: "Kontrola…",
  },
};
