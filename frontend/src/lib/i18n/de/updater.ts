// Der Update-Ablauf: Downloadstatus, Update-Dialoge und Update-Einstellungen.
export default {
  downloading: {
    title: "{version} wird heruntergeladen",
    progressUnknown: "Wird heruntergeladen… – Sie können weiterarbeiten.",
    progress: "{percent} % – Sie können weiterarbeiten.",
  },
  upToDate: { title: "Sie sind auf dem neuesten Stand", body: "Es ist keine neuere Version verfügbar." },
  failed: {
    check: "Die Suche nach Updates ist fehlgeschlagen",
    download: "Das Update konnte nicht heruntergeladen werden",
    install: "Das Update konnte nicht installiert werden",
    noSourceHint:
      "Für diesen Build ist keine Update-Quelle eingerichtet, daher kann er nicht nach Updates suchen. Neuere Versionen erhalten Sie dort, woher diese installiert wurde.",
    serverHint: "Der Update-Server war erreichbar, aber seine Antwort war nicht verwendbar. Versuchen Sie es später erneut.",
    offlineHint: "Auf einem Rechner ohne Internetzugang ist das zu erwarten.",
    installHint: "Es wurde nichts verändert. Sie können es über „Nach Updates suchen“ erneut versuchen.",
  },
  installing: { title: "{version} wird installiert", body: "Morvantix FCS wird geschlossen und neu gestartet, sobald die Installation abgeschlossen ist." },
  ready: {
    title: "Version {version} ist bereit zur Installation",
    body: "Sie wurde heruntergeladen und geprüft; installiert ist noch nichts. Die Installation schließt Morvantix FCS und startet es neu – vorher werden Sie gefragt, ob Sie nicht gespeicherte Arbeit speichern möchten.",
  },
  available: {
    title: "Version {version} ist verfügbar",
    body: "Das Update ist von Morvantix signiert und wird vor der Installation geprüft. Es wird im Hintergrund heruntergeladen; wann es installiert wird, entscheiden Sie.",
  },
  actions: { close: "Schließen", later: "Später", installAndRestart: "Installieren und neu starten", notNow: "Nicht jetzt", download: "Herunterladen" },
  settings: {
    title: "Updates",
    autoCheck: "Beim Start automatisch nach Updates suchen",
    note: "Updates werden nie ohne Rückfrage installiert und nie ohne einen von Ihnen gewählten Neustart übernommen.",
    checkNow: "Nach Updates suchen",
    checking: "Wird gesucht…",
  },
};
