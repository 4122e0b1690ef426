// Uppdateringsflödet: nedladdningsstatus, uppdateringsdialoger och uppdateringsinställningar.
export default {
  downloading: {
    title: "Laddar ned {version}",
    progressUnknown: "Laddar ned… – du kan fortsätta arbeta.",
    progress: "{percent} % – du kan fortsätta arbeta.",
  },
  upToDate: {
    title: "Du har den senaste versionen",
    body: "Ingen nyare version finns.",
  },
  failed: {
    check: "Det gick inte att söka efter uppdateringar",
    download: "Uppdateringen kunde inte laddas ned",
    install: "Uppdateringen kunde inte installeras",
    noSourceHint:
      "Det här bygget har ingen uppdateringskälla inställd, så det kan inte söka efter uppdateringar. Nyare versioner får du där den här installerades ifrån.",
    serverHint: "Uppdateringsservern nåddes, men dess svar gick inte att använda. Försök igen senare.",
    offlineHint: "Det är väntat på en dator utan internetanslutning.",
    installHint: "Ingenting ändrades. Du kan försöka igen via Sök efter uppdateringar.",
  },
  installing: {
    title: "Installerar {version}",
    body: "Morvantix FCS stängs och startas om när installationen är klar.",
  },
  ready: {
    title: "Version {version} är klar att installera",
    body: "Den har laddats ned och verifierats; ingenting är installerat ännu. Installationen stänger Morvantix FCS och startar om det – du får först frågan om du vill spara osparat arbete.",
  },
  available: {
    title: "Version {version} finns tillgänglig",
    body: "Uppdateringen är signerad av Morvantix och verifieras innan den installeras. Den laddas ned i bakgrunden; du väljer när den ska installeras.",
  },
  actions: {
    close: "Stäng",
    later: "Senare",
    installAndRestart: "Installera och starta om",
    notNow: "Inte nu",
    download: "Ladda ned",
  },
  settings: {
    title: "Uppdateringar",
    autoCheck: "Sök efter uppdateringar automatiskt vid start",
    note: "Uppdateringar installeras aldrig utan att du tillfrågas, och tillämpas aldrig utan en omstart som du väljer.",
    checkNow: "Sök efter uppdateringar",
    checking: "Söker…",
  },
};
