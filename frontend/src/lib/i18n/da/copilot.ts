// Copilotpanelet: tilstande, overskrift, gatingmodellens kort, meddelelser, fejl, de foreslåede trin med
// deres noter, eksporten af samtalen og assistentens stopmeddelelser.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose = "Du kan tegne gaten direkte i plottet eller åbne AI-indstillinger og vælge en model med bedre målte resultater for denne opgave.";
const nameTheChannel =
  "Hvis en kanal faktisk bærer {markers}, kan du navngive den under Rediger parameternavne; bed ellers om en gate, som dette panel kan understøtte.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Jeg stoppede efter {iterations} trin uden at blive færdig med forespørgslen.",
      second: "Bed mig fortsætte, eller prøv en snævrere forespørgsel – én population ad gangen er som regel nok til at blive færdig.",
    },
    gateRetry: {
      first:
        "Jeg stoppede efter {attempts} forsøg på at placere en gate. Hvert af dem beskrev et område, der ikke kunne indeholde nogen hændelser i de pågældende kanaler, så ingen af dem blev oprettet.",
      second: `Det betyder som regel, at modellen ikke læser kanalernes intervaller, før den vælger koordinater. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Jeg stoppede efter {attempts} forsøg på at placere en gate. Hvert af dem blev afvist, fordi navnet eller kanalerne ikke passede til dette panel – for eksempel en markør, som hverken gatens kanaler eller dens forældregates bærer – så ingen af dem blev oprettet.",
      second:
        "Kontrollér, at de markører, du bad om, er angivet på filens kanaler (en kanals visningsnavn kan angives under Rediger parameternavne), eller tegn gaten direkte i plottet.",
    },
    gateRetryMixed: {
      first:
        "Jeg stoppede efter {attempts} forsøg på at placere en gate. De blev afvist af forskellige grunde – koordinater, der ikke kunne indeholde nogen hændelser, eller et navn eller kanaler, der ikke passede til dette panel – så ingen af dem blev oprettet.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Jeg stoppede efter {attempts} forsøg på at placere en gate. Hvert af dem blev afvist, fordi grænserne var skrevet ind af modellen i stedet for at være målt i denne fil med Morvantix' gatingværktøjer, så ingen af dem blev oprettet.",
      second: "Spørg igen, og nævn populationen, så måleværktøjerne bruges, eller tegn gaten direkte i plottet.",
    },
    repeatStop: {
      first: "Jeg stoppede efter {repeats} gange i træk at have foreslået gates, der allerede ventede på din godkendelse.",
      second: "Gennemse dem nedenfor, og bed mig derefter om den næste population.",
    },
    missingMarker: {
      first:
        "Denne fil har ingen separat {markers}-kanal, så jeg kan ikke gate en population, der er defineret ved {markers}. Jeg stoppede hellere end at bruge en anden kanal i stedet.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Denne fil har ingen separate {markers}-kanaler, så jeg kan ikke gate populationer, der er defineret ved dem. Jeg stoppede hellere end at bruge andre kanaler i stedet.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Jeg stoppede, fordi samtalen fyldte den lokale models kontekstvindue.",
      second: "Start en ny chat for at fortsætte, eller bed om færre populationer ad gangen.",
    },
  },
  {
    own: {
      one: "{count} handling, som jeg foreslog undervejs, er upåvirket og venter stadig på din godkendelse.",
      other: "De {count} handlinger, som jeg foreslog undervejs, er upåvirkede og venter stadig på din godkendelse.",
    },
    earlier: {
      one: "{count} handling, der blev foreslået tidligere i samtalen, er upåvirket og venter stadig på din godkendelse.",
      other: "De {count} handlinger, der blev foreslået tidligere i samtalen, er upåvirkede og venter stadig på din godkendelse.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Vejleder", tutorTip: "Skrivebeskyttet: underviser med dine data; ændrer ingen gates" },
  header: {
    gatingModel: "Gatingmodel",
    gatingModelRunning: "Gatingmodel… {seconds} s",
    runGatingModel: "Kør Morvantix' gatingmodel",
    runGatingModelEta: "Kør Morvantix' gatingmodel – {estimate} på denne computers CPU",
    exportConversation: "Eksportér samtalen…",
    clearChat: "Ryd chatten",
    settings: "AI-indstillinger",
    close: "Luk",
  },
  estimate: { minutes: "omkring {count} minutter", aboutAMinute: "omkring et minut", estimated: "{estimate} (anslået)" },
  gx4: {
    runningTitle: "Morvantix' gatingmodel – kører",
    planRunningTitle: "Morvantix' gatingmodel – kører for denne forespørgsel",
    elapsed: "{seconds} s forløbet",
    elapsedEta: "{seconds} s forløbet · {estimate} på denne computer",
    elapsedOverran: "{seconds} s forløbet · Tager længere tid end anslået – arbejder stadig",
    runsLocally: "Kører på denne computers CPU – gatingmodellen bruger ikke GPU'en. Ingen API-nøgle, ingen sprogmodel, intet uploades.",
    offer: "Jeg kan først køre {model} på denne fil – den foreslår et komplet hierarki og siger, hvor den ikke kan hjælpe.",
    modelName: "Morvantix' gatingmodel",
    takes: "Tager {estimate} på denne computers CPU – gatingmodellen bruger ikke GPU'en. Der kræves ingen API-nøgle eller sprogmodel.",
    runIt: "Kør den",
    notNow: "Ikke nu",
  },
  empty: {
    tutorTitle: "Vejleder i flowcytometri",
    copilotTitle: "Morvantix AI-Copilot",
    tutorWithFile: "Lær begreberne i flowcytometri med dine data fra {file} som eksempler.",
    copilotWithFile: "Analyserer {file}. Spørg om dine data, gatingstrategier eller fejlfinding.",
    tutorNoFile: "Bed mig forklare et hvilket som helst begreb i flowcytometri. Jeg tager dig igennem det trin for trin.",
    copilotNoFile: "Spørg om flowcytometri, få hjælp til gatingstrategier, eller find fejl i analysen.",
    configure: "Konfigurer en AI-udbyder for at komme i gang",
    tryAsking: "Prøv at spørge:",
  },
  errors: {
    notConfigured: "Der er ikke konfigureret nogen AI-udbyder. Klik på indstillingsikonet for at konfigurere en udbyder.",
    ollamaMissingUseBuiltin: "Ollama er ikke installeret. Du har {model} downloadet til den indbyggede motor – vil du bruge den i stedet?",
    useBuiltinModel: "Brug {model}",
    ollamaMissingNoBuiltin:
      "Ollama er ikke installeret. Download det fra {site}, installér det, og prøv igen – eller download en indbygget model under AI-indstillinger → Lokal LLM (ingen ekstra software nødvendig).",
    openLocalLlm: "Åbn AI-indstillinger",
    builtinModelApplied: "Bruger nu {model} i den indbyggede motor. Send din besked igen.",
    runOnCpu: "Kør på CPU'en indtil videre",
    cpuFallbackAccepted:
      "Sprogmodellen kører på CPU'en, indtil appen lukkes – langsommere, og GPU'en bruges ikke. Send din besked igen. Reparér motoren under AI-indstillinger for at bruge GPU'en.",
  },
  messages: {
    copy: "Kopiér",
    assistantMark: "AI",
    thinking: "Tænker…",
    analyzing: "Analyserer…",
    loadingModel:
      "Indlæser den lokale model – {seconds} s indtil nu. Den første start efter en genstart læser hele modellen fra disken, hvilket kan tage flere minutter på en langsom disk.",
  },
  input: {
    placeholder: "Spørg om dine flowcytometridata…",
    placeholderNoProvider: "Konfigurer først en udbyder i indstillingerne",
    send: "Send",
    context: "Kontekst: {file}",
    gateCount: { one: "{count} gate", other: "{count} gates" },
  },
  context: {
    title: "Eksperimentets sammenhæng",
    experimentType: "Eksperimenttype",
    sampleType: "Prøvetype",
    species: "Art",
    researchQuestion: "Forskningsspørgsmål",
    optional: "(valgfrit)",
    placeholder: "Hvad prøver du at finde ud af?",
    select: "-- Vælg --",
    clearAll: "Ryd alt",
    experimentTypes: {
      immunophenotyping: "Immunfænotypning",
      cellCycle: "Cellecyklus",
      apoptosis: "Apoptose",
      proliferation: "Proliferation",
      ics: "Intracellulær cytokinfarvning",
      receptorOccupancy: "Receptorbelægning",
      rareEvent: "Påvisning af sjældne hændelser",
      other: "Andet",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Fuldblod",
      boneMarrow: "Knoglemarv",
      spleen: "Milt",
      lymphNode: "Lymfeknude",
      tumor: "Tumor",
      cellLine: "Cellelinje",
      other: "Andet",
    },
    speciesOptions: { human: "Menneske", mouse: "Mus", rat: "Rotte", nhp: "Ikke-menneskelig primat", other: "Anden" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Hvad er flowcytometri, og hvordan virker det?",
      scatterVsFluorescence: "Forklar forskellen på lysspredning og fluorescens",
      panelDesign: "Hvordan designer jeg et godt antistofpanel?",
    },
    tutorNoGates: {
      walkThrough: "Vis mig trin for trin, hvordan jeg gater disse data",
      parameters: "Hvilke parametre er der i min fil, og hvad måler de?",
      compensation: "Forklar, hvad kompensationen gør ved mine data",
    },
    tutorWithGates: {
      populations: "Lær mig om de populationer, jeg har identificeret",
      percentages: "Hvorfor bliver procenterne i mine gates, som de gør?",
      improve: "Hvordan kan jeg forbedre min gatingstrategi?",
    },
    copilotNoFile: {
      experimentTypes: "Hvilke typer flowcytometriforsøg kan jeg analysere?",
      getStarted: "Hvordan kommer jeg i gang med Morvantix?",
      compensation: "Forklar kompensation i flowcytometri",
    },
    suggestStrategy: "Foreslå en gatingstrategi for {file}",
    identifyPopulations: "Hjælp mig med at identificere de vigtigste cellepopulationer",
    transforms: "Hvilke transformationer skal jeg bruge til mine fluorescenskanaler?",
    summarize: "Opsummer statistikken for mine gatede populationer",
    expectedRanges: "Ligger procenterne i mine gates inden for de forventede intervaller?",
    omip: "Hvilket OMIP-panel passer til mine markører?",
    showParameters: "Vis mig de parametre, der findes i {file}",
  },
  toolCard: {
    refused: "afvist",
    notRun: "ikke kørt",
    failed: "mislykkedes",
    args: "Argumenter:",
    result: "Resultat:",
    tools: {
      list_parameters: "Vis parametre",
      get_sample_metadata: "Hent metadata",
      get_statistics: "Hent statistik",
      create_gate: "Opret gate",
      evaluate_gate: "Evaluer gate",
      list_gates: "Vis gates",
      set_plot_parameters: "Angiv plottets akser",
      set_transform: "Angiv transformation",
      suggest_gating_strategy: "Foreslå strategi",
      analyze_distributions: "Analysér fordelinger",
      name_populations: "Navngiv populationer",
      toggle_compensation: "Slå kompensation til/fra",
      delete_gate: "Slet gate",
      rename_gate: "Omdøb gate",
      run_auto_gate: "Kør automatisk gating",
      predict_populations: "Kør gatingmodellen (GX-4)",
      apply_model_gates: "Anvend modellens gates",
      propose_singlet_gate: "Beregn singlet-gate",
      propose_scatter_gate: "Beregn scatter-gate",
      find_threshold: "Find tærskel",
      run_statistical_test: "Kør statistisk test",
      get_compensation_matrix: "Hent kompensationsmatrix",
      build_figure: "Byg figur",
      export_figure: "Eksportér figur",
    },
  },
  actions: {
    movedUnder:
      "»{gate}« blev placeret under »{parent}«, den kvalitetskontrol-gate, der blev foreslået efter den, så hierarkiet går scatter → singletter → linje.",
    unmatchedNumbers:
      "Assistenten skrev {numbers} her, som Morvantix ikke kunne matche med nogen værdi, det har beregnet. Tag tallene fra gatelisten og statistiktabellen.",
    figureExperimental:
      "Figurer fra en lokal model er eksperimentelle: den kan overse indstillinger, du bad om, som fejlsøjler eller diagramtype. Kontrollér figuren i Graph Builder, før du bruger den.",
    proposedSteps: "Foreslåede trin – godkend eller spring hvert enkelt over:",
    applyAll: "Anvend alle",
    apply: "Anvend",
    skip: "Spring over",
    applied: "✓ anvendt",
    failed: "mislykkedes",
    skipped: "sprunget over",
    dataDrivenBadge: "datadrevet – foreløbig, gennemse",
    lowConfidenceBadge: "lav sikkerhed – kontrollér i plottet",
    computedBadge: "beregnet ud fra dataene",
    setAxes: "Skift plottets akser til {x} mod {y}",
    setTransform: "Sæt transformationen for {axis}-aksen til {transform}",
    enableCompensation: "Slå kompensationen til",
    disableCompensation: "Slå kompensationen fra",
    toggleCompensation: "Slå kompensationen til/fra",
    deleteGate: "Slet gate: {id}",
    renameGate: "Omdøb gate til: {name}",
    unknown: "Ukendt handling",
    unnamed: "unavngivet",
    gateTypes: {
      quadrant: "kvadrant",
      boolean: "boolesk",
      rectangle: "rektangel",
      polygon: "polygon",
      ellipse: "ellipse",
      range: "interval",
      gate: "gate",
    },
    createGate: "Opret gate af typen {type}: »{name}«",
    createGateUnder: "Opret gate af typen {type}: »{name}« under {parent}",
    polygonVertices: { one: "{x} mod {y}, {count} hjørne", other: "{x} mod {y}, {count} hjørner" },
    applyParentFirst: "Anvend først dens forældregate »{parent}«.",
    destructiveDelete:
      "Destruktivt: sletter en gate, som ikke er lavet af Copiloten i denne samtale ({origin}). Anvend trinnet for sig, hvis du mener det; »{applyAll}« lader det være.",
    superseded: "Erstattet af et senere trin, der foreslår samme gate – »{applyAll}« springer dette over.",
    parentNotApplied:
      "Ikke oprettet: dens forældregate »{parent}« er ikke anvendt eller findes ikke længere. En gate placeres aldrig andre steder end under sin forældregate.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Ikke oprettet: forslaget angiver ingen {fields} for denne gate af typen {type}, og Morvantix gætter ikke. Bed Copiloten om at måle gaten igen.",
    unknownGateType: "Ikke oprettet: »{type}« er ikke en gatetype, som Morvantix kan oprette.",
    unknownAction: "Ikke udført: »{type}« er ikke et trin, som Morvantix kender.",
    missingStepFields: "Ikke udført: trinnet mangler {fields}, så intet blev ændret.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Skåret af Morvantix ud fra dataene i denne fil ({method}, sikkerhed {confidence}), målt i {parent}. Foreløbig – gennemse den i plottet eller mod en kontrol.",
    dataDrivenWholeFile: "hele filen",
    dataDrivenMethodValley: "tæthedsdal",
    dataDrivenMethodMixture: "blanding af to populationer",
    dataDrivenMethodLowerTail: "under en enkelt top",
    dataDrivenMethodUpperTail: "over en enkelt top",
    dataDrivenMethodQuadrants: "kvadranter",
    dataDrivenConfidenceHigh: "høj",
    dataDrivenConfidenceModerate: "moderat",
    dataDrivenConfidenceLow: "lav",
  },
  refused: {
    rebuiltSingle:
      "Appen afviste de første koordinater, der blev foreslået for »{name}«, så trinnet nedenfor blev bygget bagefter. Kontrollér koordinaterne i det trin, ikke opsummeringen ovenfor.",
    rebuiltMultiple: {
      one: "Appen afviste de første koordinater, der blev foreslået for {count} gate ({names}), så dens trin nedenfor blev bygget bagefter. Kontrollér koordinaterne i det trin, ikke opsummeringen ovenfor.",
      other:
        "Appen afviste de første koordinater, der blev foreslået for {count} gates ({names}), så deres trin nedenfor blev bygget bagefter. Kontrollér koordinaterne i hvert trin, ikke opsummeringen ovenfor.",
    },
    droppedSingle: "Appens kontroller afviste »{name}«, så den tilbydes ikke. Analysetrinnene nedenfor forklarer hvorfor.",
    droppedMultiple: "Appens kontroller afviste {count} gates, så de tilbydes ikke ({names}). Analysetrinnene nedenfor forklarer hvorfor.",
    unnamed: "en gate",
  },
  export: {
    title: "Eksportér samtalen",
    intro: ".zip-filen vil indeholde:",
    jsonDesc:
      "Hver besked, hvert værktøjskald med argumenter og resultat, de foreslåede trin og hvad du gjorde med dem, udbyder og model, tider og tokenforbrug.",
    transcriptDesc: "Den samme samtale i læsbar form.",
    figuresDesc: {
      one: "{count} figur, som Copiloten byggede i denne samtale.",
      other: "De {count} figurer, som Copiloten byggede i denne samtale.",
    },
    never: "Medtages aldrig: hændelsesdata, API-nøgler eller andre legitimationsoplysninger.",
    redact: "Erstat filnavne og mappestier med pladsholdere",
    redactHint: "Som {file} og {folder}, de samme i hele eksporten.",
    local: "Intet uploades. Du vælger, hvor den gemmes, og hvem du sender den til.",
    save: "Gem…",
    saved: "Samtalen er gemt som {file}.",
    what: "Eksport af samtale",
    fileType: "Zip-arkiv",
  },
  backend,
};
