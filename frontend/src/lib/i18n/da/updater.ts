// Opdateringsforløbet: downloadstatus, opdateringsdialoger og opdateringsindstillinger.
export default {
  downloading: {
    title: "Downloader {version}",
    progressUnknown: "Downloader… – du kan arbejde videre.",
    progress: "{percent} % – du kan arbejde videre.",
  },
  upToDate: {
    title: "Du har den nyeste version",
    body: "Der findes ingen nyere version.",
  },
  failed: {
    check: "Der kunne ikke søges efter opdateringer",
    download: "Opdateringen kunne ikke downloades",
    install: "Opdateringen kunne ikke installeres",
    noSourceHint:
      "Dette build har ingen opdateringskilde sat op, så det kan ikke søge efter opdateringer. Nyere versioner fås dér, hvor denne blev installeret fra.",
    serverHint: "Opdateringsserveren blev nået, men dens svar kunne ikke bruges. Prøv igen senere.",
    offlineHint: "Det er forventeligt på en computer uden internetadgang.",
    installHint: "Intet blev ændret. Du kan prøve igen via Søg efter opdateringer.",
  },
  installing: {
    title: "Installerer {version}",
    body: "Morvantix FCS lukkes og genstartes, når installationen er færdig.",
  },
  ready: {
    title: "Version {version} er klar til installation",
    body: "Den er downloadet og verificeret; intet er installeret endnu. Installationen lukker Morvantix FCS og genstarter det – du bliver først spurgt, om du vil gemme arbejde, der ikke er gemt.",
  },
  available: {
    title: "Version {version} er tilgængelig",
    body: "Opdateringen er signeret af Morvantix og verificeres, før den installeres. Den downloades i baggrunden; du vælger, hvornår den skal installeres.",
  },
  actions: {
    close: "Luk",
    later: "Senere",
    installAndRestart: "Installér og genstart",
    notNow: "Ikke nu",
    download: "Download",
  },
  settings: {
    title: "Opdateringer",
    autoCheck: "Søg automatisk efter opdateringer ved start",
    note: "Opdateringer installeres aldrig uden at spørge, og de tages aldrig i brug uden en genstart, som du vælger.",
    checkNow: "Søg efter opdateringer",
    checking: "Søger…",
  },
};
