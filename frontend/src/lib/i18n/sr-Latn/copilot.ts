// Panel Copilota: režimi, zaglavlje, kartice modela za gejtovanje, poruke i greške, predloženi koraci
// sa napomenama (i bedževi u panelu gejtova), izvoz razgovora i poruke jezgra o zaustavljanju.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose = "Gejt možete nacrtati direktno na grafikonu ili u Podešavanjima AI izabrati model sa boljim izmerenim rezultatima u ovom zadatku.";
const nameTheChannel = "Ako neki kanal zaista nosi {markers}, imenujte ga u Uređivanju naziva parametara; u suprotnom tražite gejt koji ovaj panel podržava.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Zaustavljeno posle {iterations} koraka, a zahtev nije završen.",
      second: "Zamolite me da nastavim ili pokušajte sa užim zahtevom — za završetak obično je dovoljna jedna populacija odjednom.",
    },
    gateRetry: {
      first:
        "Zaustavljeno posle {attempts} pokušaja da se postavi gejt. Svaki je opisivao oblast koja na datim kanalima nije mogla da sadrži nijedan događaj, pa nijedan nije napravljen.",
      second: `To obično znači da model ne čita opsege kanala pre nego što izabere koordinate. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Zaustavljeno posle {attempts} pokušaja da se postavi gejt. Svaki je odbijen jer njegov naziv ili kanali nisu odgovarali ovom panelu — na primer marker koji nemaju ni kanali gejta ni njegovi nadređeni gejtovi — pa nijedan nije napravljen.",
      second:
        "Proverite da li su traženi markeri pridruženi kanalima ove datoteke (prikazni naziv kanala podešava se u Uređivanju naziva parametara) ili nacrtajte gejt direktno na grafikonu.",
    },
    gateRetryMixed: {
      first:
        "Zaustavljeno posle {attempts} pokušaja da se postavi gejt. Odbijeni su iz različitih razloga — koordinate koje nisu mogle da sadrže nijedan događaj ili naziv ili kanali koji nisu odgovarali ovom panelu — pa nijedan nije napravljen.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Zaustavljeno posle {attempts} pokušaja da se postavi gejt. Svaki je odbijen jer je granice upisao sam model, umesto da ih Morvantix alatke za gejtovanje izmere iz ove datoteke, pa nijedan nije napravljen.",
      second: "Pitajte ponovo i navedite populaciju, kako bi se koristile alatke za merenje, ili nacrtajte gejt direktno na grafikonu.",
    },
    repeatStop: {
      first: "Zaustavljeno jer su {repeats} puta zaredom predloženi gejtovi koji su već čekali vaše odobrenje.",
      second: "Pregledajte ih ispod, a zatim me zamolite za sledeću populaciju.",
    },
    missingMarker: {
      first:
        "Ova datoteka nema zaseban kanal za {markers}, pa ne mogu da gejtujem populaciju određenu markerom {markers}. Rad je zaustavljen umesto da se na njegovom mestu koristi drugi kanal.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Ova datoteka nema zasebne kanale za {markers}, pa ne mogu da gejtujem populacije koje su njima određene. Rad je zaustavljen umesto da se na njihovom mestu koriste drugi kanali.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Zaustavljeno jer je ovaj razgovor popunio kontekstni prozor lokalnog modela.",
      second: "Za nastavak započnite novi razgovor ili tražite manje populacija odjednom.",
    },
  },
  {
    own: {
      one: "{count} radnja predložena usput ostaje netaknuta i još čeka vaše odobrenje.",
      few: "{count} radnje predložene usput ostaju netaknute i još čekaju vaše odobrenje.",
      other: "{count} radnji predloženih usput ostaje netaknuto i još čeka vaše odobrenje.",
    },
    earlier: {
      one: "{count} radnja predložena ranije u ovom razgovoru ostaje netaknuta i još čeka vaše odobrenje.",
      few: "{count} radnje predložene ranije u ovom razgovoru ostaju netaknute i još čekaju vaše odobrenje.",
      other: "{count} radnji predloženih ranije u ovom razgovoru ostaje netaknuto i još čeka vaše odobrenje.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Tutor", tutorTip: "Samo za čitanje: uči vas na vašim podacima; ne menja gejtove" },
  header: {
    gatingModel: "Model za gejto\u00ADvanje",
    gatingModelRunning: "Model za gejtovanje… {seconds} s",
    runGatingModel: "Pokreni Morvantix model za gejtovanje",
    runGatingModelEta: "Pokreni Morvantix model za gejtovanje — {estimate} na CPU-u ovog računara",
    exportConversation: "Izvezi razgovor…",
    clearChat: "Obriši razgovor",
    settings: "Podešavanja AI",
    close: "Zatvori",
  },
  estimate: { minutes: "oko {count} min", aboutAMinute: "oko minut", estimated: "{estimate} (procena)" },
  gx4: {
    runningTitle: "Morvantix model za gejtovanje — u toku",
    planRunningTitle: "Morvantix model za gejtovanje — u toku za ovaj zahtev",
    elapsed: "Proteklo: {seconds} s",
    elapsedEta: "Proteklo: {seconds} s · {estimate} na ovom računaru",
    elapsedOverran: "Proteklo: {seconds} s · Traje duže od procene — još radi",
    runsLocally: "Radi na CPU-u ovog računara — model za gejtovanje ne koristi GPU. Bez API ključa, bez jezičkog modela, ništa se ne otprema.",
    offer: "Mogu prvo da pokrenem {model} na ovoj datoteci — predložiće celu hijerarhiju i reći gde ne može da pomogne.",
    modelName: "Morvantix model za gejtovanje",
    takes: "Traje {estimate} na CPU-u ovog računara — model za gejtovanje ne koristi GPU. Nisu potrebni API ključ ni jezički model.",
    runIt: "Pokreni",
    notNow: "Ne sada",
  },
  empty: {
    tutorTitle: "Tutor za protočnu citometriju",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Upoznajte pojmove protočne citometrije na primerima iz vaših podataka iz datoteke {file}.",
    copilotWithFile: "Analiziram {file}. Pitajte me o svojim podacima, strategijama gejtovanja ili rešavanju problema.",
    tutorNoFile: "Zamolite me da objasnim bilo koji pojam iz protočne citometrije. Objasniću ga korak po korak.",
    copilotNoFile: "Pitajte o protočnoj citometriji, dobijte pomoć oko strategija gejtovanja ili rešite probleme u analizi.",
    configure: "Podesite AI dobavljača da biste počeli",
    tryAsking: "Pokušajte da pitate:",
  },
  errors: {
    notConfigured: "Nijedan AI dobavljač nije podešen. Kliknite na ikonu podešavanja da biste podesili dobavljača.",
    ollamaMissingUseBuiltin: "Ollama nije instalirana. Za ugrađeni mehanizam imate preuzet model {model} — da li da se on koristi umesto nje?",
    useBuiltinModel: "Koristi {model}",
    ollamaMissingNoBuiltin:
      "Ollama nije instalirana. Preuzmite je sa {site}, instalirajte i pokušajte ponovo — ili preuzmite ugrađeni model u Podešavanjima AI → Lokalni LLM (nije potreban dodatni softver).",
    openLocalLlm: "Otvori Podešavanja AI",
    builtinModelApplied: "Sada se koristi {model} na ugrađenom mehanizmu. Pošaljite poruku ponovo.",
    runOnCpu: "Za sada pokreći na CPU-u",
    cpuFallbackAccepted:
      "Jezički model će raditi na CPU-u dok se aplikacija ne zatvori — sporije, i GPU se ne koristi. Pošaljite poruku ponovo. Da biste koristili GPU, popravite mehanizam u Podešavanjima AI.",
  },
  messages: {
    copy: "Kopiraj",
    assistantMark: "AI",
    thinking: "Razmišljam…",
    analyzing: "Analiziram…",
    loadingModel:
      "Učitavanje lokalnog modela — do sada {seconds} s. Prvo pokretanje posle restarta čita ceo model sa diska, što na sporom disku može potrajati nekoliko minuta.",
  },
  input: {
    placeholder: "Pitajte o svojim podacima protočne citometrije…",
    placeholderNoProvider: "Prvo podesite dobavljača u podešavanjima",
    send: "Pošalji",
    context: "Kontekst: {file}",
    gateCount: { one: "{count} gejt", few: "{count} gejta", other: "{count} gejtova" },
  },
  context: {
    title: "Kontekst eksperimenta",
    experimentType: "Vrsta eksperimenta",
    sampleType: "Vrsta uzorka",
    species: "Vrsta organizma",
    researchQuestion: "Istraživačko pitanje",
    optional: "(opciono)",
    placeholder: "Šta pokušavate da utvrdite?",
    select: "-- Izaberite --",
    clearAll: "Obriši sve",
    experimentTypes: {
      immunophenotyping: "Imunofenotipizacija",
      cellCycle: "Ćelijski ciklus",
      apoptosis: "Apoptoza",
      proliferation: "Proliferacija",
      ics: "Intracelularno bojenje citokina",
      receptorOccupancy: "Zauzetost receptora",
      rareEvent: "Otkrivanje retkih događaja",
      other: "Drugo",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Puna krv",
      boneMarrow: "Kostna srž",
      spleen: "Slezina",
      lymphNode: "Limfni čvor",
      tumor: "Tumor",
      cellLine: "Ćelijska linija",
      other: "Drugo",
    },
    speciesOptions: { human: "Čovek", mouse: "Miš", rat: "Pacov", nhp: "Primat (osim čoveka)", other: "Drugo" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Šta je protočna citometrija i kako funkcioniše?",
      scatterVsFluorescence: "Objasni razliku između rasipanja i fluorescencije",
      panelDesign: "Kako da osmislim dobar panel antitela?",
    },
    tutorNoGates: {
      walkThrough: "Provedi me korak po korak kroz gejtovanje ovih podataka",
      parameters: "Koji su parametri u mojoj datoteci i šta mere?",
      compensation: "Objasni šta kompenzacija radi sa mojim podacima",
    },
    tutorWithGates: {
      populations: "Nauči me nešto o populacijama izdvojenim mojim gejtovima",
      percentages: "Zašto su procenti u mojim gejtovima baš takvi?",
      improve: "Kako mogu da poboljšam svoju strategiju gejtovanja?",
    },
    copilotNoFile: {
      experimentTypes: "Koje vrste eksperimenata protočne citometrije mogu da analiziram?",
      getStarted: "Kako da počnem sa Morvantix-om?",
      compensation: "Objasni kompenzaciju u protočnoj citometriji",
    },
    suggestStrategy: "Predloži strategiju gejtovanja za {file}",
    identifyPopulations: "Pomozi mi da prepoznam glavne ćelijske populacije",
    transforms: "Koje transformacije da koristim za svoje fluorescentne kanale?",
    summarize: "Sažmi statistiku mojih gejtovanih populacija",
    expectedRanges: "Da li su procenti u mojim gejtovima u očekivanim opsezima?",
    omip: "Koji OMIP panel odgovara mojim markerima?",
    showParameters: "Prikaži mi parametre dostupne u {file}",
  },
  toolCard: {
    refused: "odbijeno",
    notRun: "nije pokrenuto",
    failed: "nije uspelo",
    args: "Argumenti:",
    result: "Rezultat:",
    tools: {
      list_parameters: "Navedi parametre",
      get_sample_metadata: "Preuzmi metapodatke",
      get_statistics: "Preuzmi statistiku",
      create_gate: "Napravi gejt",
      evaluate_gate: "Izračunaj gejt",
      list_gates: "Navedi gejtove",
      set_plot_parameters: "Postavi ose grafikona",
      set_transform: "Postavi transformaciju",
      suggest_gating_strategy: "Predloži strategiju",
      analyze_distributions: "Analiziraj raspodele",
      name_populations: "Imenuj populacije",
      toggle_compensation: "Uključi/isključi kompenzaciju",
      delete_gate: "Obriši gejt",
      rename_gate: "Preimenuj gejt",
      run_auto_gate: "Pokreni automatsko gejtovanje",
      predict_populations: "Pokreni model za gejtovanje (GX-4)",
      apply_model_gates: "Primeni gejtove modela",
      propose_singlet_gate: "Izračunaj gejt singleta",
      propose_scatter_gate: "Izračunaj gejt rasipanja",
      find_threshold: "Pronađi prag",
      run_statistical_test: "Pokreni statistički test",
      get_compensation_matrix: "Preuzmi matricu kompenzacije",
      build_figure: "Napravi sliku",
      export_figure: "Izvezi sliku",
    },
  },
  actions: {
    movedUnder:
      "„{gate}“ je postavljen ispod „{parent}“, gejta kontrole kvaliteta predloženog posle njega, tako da hijerarhija ide rasipanje → singleti → loza.",
    unmatchedNumbers:
      "Asistent je ovde napisao {numbers}, što Morvantix nije mogao da poveže ni sa jednom vrednošću koju je sam izračunao. Brojeve uzimajte iz liste gejtova i tabele statistike.",
    figureExperimental:
      "Slike lokalnog modela su eksperimentalne: model može da izostavi opcije koje ste tražili, kao što su trake grešaka ili vrsta grafikona. Proverite sliku u Alatu za grafikone pre nego što je upotrebite.",
    proposedSteps: "Predloženi koraci — odobrite ili preskočite svaki:",
    applyAll: "Primeni sve",
    apply: "Primeni",
    skip: "Preskoči",
    applied: "✓ primenjeno",
    failed: "nije uspelo",
    skipped: "preskočeno",
    dataDrivenBadge: "iz podataka — privremeno, proverite",
    lowConfidenceBadge: "niska pouzdanost — proverite na grafikonu",
    computedBadge: "izračunato iz podataka",
    setAxes: "Promeni ose grafikona na {x} naspram {y}",
    setTransform: "Postavi transformaciju ose {axis} na {transform}",
    enableCompensation: "Uključi kompenzaciju",
    disableCompensation: "Isključi kompenzaciju",
    toggleCompensation: "Uključi/isključi kompenzaciju",
    deleteGate: "Obriši gejt: {id}",
    renameGate: "Preimenuj gejt u: {name}",
    unknown: "Nepoznata radnja",
    unnamed: "bez naziva",
    gateTypes: {
      quadrant: "kvadrant",
      boolean: "logički",
      rectangle: "pravougaonik",
      polygon: "poligon",
      ellipse: "elipsa",
      range: "interval",
      gate: "gejt",
    },
    createGate: "Napravi gejt „{name}“ (vrsta: {type})",
    createGateUnder: "Napravi gejt „{name}“ ispod {parent} (vrsta: {type})",
    polygonVertices: {
      one: "{x} naspram {y}, {count} teme",
      few: "{x} naspram {y}, {count} temena",
      other: "{x} naspram {y}, {count} temena",
    },
    applyParentFirst: "Prvo primenite njegov nadređeni gejt „{parent}“.",
    destructiveDelete:
      "Destruktivno: briše gejt koji Copilot nije napravio u ovom razgovoru ({origin}). Ako to zaista želite, primenite ovaj korak zasebno; „{applyAll}“ ga izostavlja.",
    superseded: "Zamenjen kasnijim korakom koji predlaže isti gejt — „{applyAll}“ preskače ovaj.",
    parentNotApplied:
      "Nije napravljen: nadređeni gejt „{parent}“ nije primenjen ili više ne postoji. Gejt se nikada ne postavlja nigde osim ispod svog nadređenog gejta.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Nije napravljen: predlog ne navodi {fields} za ovaj gejt (vrsta: {type}), a Morvantix ih ne pogađa. Zamolite Copilot da ponovo izmeri gejt.",
    unknownGateType: "Nije napravljen: „{type}“ nije vrsta gejta koju Morvantix ume da napravi.",
    unknownAction: "Nije izvršeno: „{type}“ nije korak koji Morvantix poznaje.",
    missingStepFields: "Nije izvršeno: koraku nedostaje {fields}, pa ništa nije promenjeno.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Morvantix ga je izdvojio iz podataka ove datoteke ({method}, pouzdanost {confidence}), mereno u {parent}. Privremeno — proverite ga na grafikonu ili u odnosu na kontrolu.",
    dataDrivenWholeFile: "celoj datoteci",
    dataDrivenMethodValley: "dolina gustine",
    dataDrivenMethodMixture: "mešavina dve populacije",
    dataDrivenMethodLowerTail: "ispod jednog pika",
    dataDrivenMethodUpperTail: "iznad jednog pika",
    dataDrivenMethodQuadrants: "kvadranti",
    dataDrivenConfidenceHigh: "visoka",
    dataDrivenConfidenceModerate: "umerena",
    dataDrivenConfidenceLow: "niska",
  },
  refused: {
    rebuiltSingle:
      "Aplikacija je odbila prve koordinate predložene za „{name}“, pa je korak ispod napravljen naknadno. Proverite koordinate navedene u tom koraku, a ne u sažetku iznad.",
    rebuiltMultiple: {
      one: "Aplikacija je odbila prve koordinate predložene za {count} gejt ({names}), pa je njegov korak ispod napravljen naknadno. Proverite koordinate navedene u tom koraku, a ne u sažetku iznad.",
      few: "Aplikacija je odbila prve koordinate predložene za {count} gejta ({names}), pa su njihovi koraci ispod napravljeni naknadno. Proverite koordinate navedene u svakom koraku, a ne u sažetku iznad.",
      other:
        "Aplikacija je odbila prve koordinate predložene za {count} gejtova ({names}), pa su njihovi koraci ispod napravljeni naknadno. Proverite koordinate navedene u svakom koraku, a ne u sažetku iznad.",
    },
    droppedSingle: "Provere aplikacije odbile su „{name}“, pa se ne nudi. Koraci analize ispod objašnjavaju zašto.",
    droppedMultiple: "Provere aplikacije odbile su gejtove (ukupno {count}), pa se ne nude ({names}). Koraci analize ispod objašnjavaju zašto.",
    unnamed: "gejt",
  },
  export: {
    title: "Izvoz razgovora",
    intro: ".zip datoteka će sadržati:",
    jsonDesc:
      "Svaku poruku, svaki poziv alatke sa argumentima i rezultatom, predložene korake i šta ste s njima uradili, dobavljača i model, vremena i potrošnju tokena.",
    transcriptDesc: "Isti razgovor, u obliku čitljivom za ljude.",
    figuresDesc: {
      one: "{count} sliku koju je Copilot napravio u ovom razgovoru.",
      few: "{count} slike koje je Copilot napravio u ovom razgovoru.",
      other: "{count} slika koje je Copilot napravio u ovom razgovoru.",
    },
    never: "Nikada ne sadrži: podatke o događajima, API ključeve ni druge akreditive.",
    redact: "Zameni nazive datoteka i putanje fascikli čuvarima mesta",
    redactHint: "Na primer {file} i {folder}, isti u celom izvozu.",
    local: "Ništa se ne otprema. Vi birate gde ćete ga sačuvati i kome ćete ga poslati.",
    save: "Sačuvaj…",
    saved: "Razgovor je sačuvan kao {file}.",
    what: "Izvoz razgovora",
    fileType: "ZIP arhiva",
  },
  backend,
};
