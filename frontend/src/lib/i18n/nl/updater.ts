// Het bijwerken: downloadstatus, updatevensters en update-instellingen.
export default {
  downloading: {
    title: "{version} downloaden",
    progressUnknown: "Downloaden… – u kunt doorwerken.",
    progress: "{percent}% – u kunt doorwerken.",
  },
  upToDate: {
    title: "U bent up-to-date",
    body: "Er is geen nieuwere versie beschikbaar.",
  },
  failed: {
    check: "Kon niet op updates controleren",
    download: "De update kon niet worden gedownload",
    install: "De update kon niet worden geïnstalleerd",
    noSourceHint:
      "Voor deze build is geen updatebron ingesteld, dus kan hij niet naar updates zoeken. Nieuwere versies krijgt u waar deze vandaan is geïnstalleerd.",
    serverHint: "De updateserver is bereikt, maar zijn antwoord was niet bruikbaar. Probeer het later opnieuw.",
    offlineHint: "Dit is te verwachten op een computer zonder internettoegang.",
    installHint: "Er is niets gewijzigd. U kunt het opnieuw proberen via Controleren op updates.",
  },
  installing: {
    title: "{version} installeren",
    body: "Morvantix FCS wordt gesloten en opnieuw gestart zodra de installatie klaar is.",
  },
  ready: {
    title: "Versie {version} is klaar om te installeren",
    body: "De update is gedownload en geverifieerd; er is nog niets geïnstalleerd. Installeren sluit Morvantix FCS en start het opnieuw – u wordt eerst gevraagd of u niet-opgeslagen werk wilt opslaan.",
  },
  available: {
    title: "Versie {version} is beschikbaar",
    body: "De update is ondertekend door Morvantix en wordt geverifieerd voordat hij wordt geïnstalleerd. Hij wordt op de achtergrond gedownload; u kiest wanneer hij wordt geïnstalleerd.",
  },
  actions: {
    close: "Sluiten",
    later: "Later",
    installAndRestart: "Installeren en opnieuw starten",
    notNow: "Niet nu",
    download: "Downloaden",
  },
  settings: {
    title: "Updates",
    autoCheck: "Bij het starten automatisch op updates controleren",
    note: "Updates worden nooit zonder te vragen geïnstalleerd, en nooit toegepast zonder een herstart die u kiest.",
    checkNow: "Controleren op updates",
    checking: "Controleren…",
  },
};
