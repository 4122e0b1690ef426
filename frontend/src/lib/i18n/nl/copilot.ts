// Het Copilot-paneel: de modi, de kop, de kaarten van het gatingmodel, berichten en fouten, de
// voorgestelde stappen met hun notities (ook de badges in het gatepaneel), de export van het
// gesprek en de stopmeldingen van de kern.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose = "U kunt de gate rechtstreeks in de plot tekenen, of in AI-instellingen een model kiezen met betere meetresultaten voor deze taak.";
const nameTheChannel = "Als een kanaal {markers} wel draagt, geef het die naam met Parameternamen bewerken; vraag anders om een gate die dit panel kan dragen.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Ik ben na {iterations} stappen gestopt zonder dat verzoek af te ronden.",
      second: "Vraag me door te gaan, of probeer een beperkter verzoek — één populatie tegelijk is meestal genoeg om het af te ronden.",
    },
    gateRetry: {
      first:
        "Ik ben na {attempts} pogingen om een gate te plaatsen gestopt. Elke poging beschreef een gebied dat op de betrokken kanalen geen enkel event kon bevatten, dus geen ervan is gemaakt.",
      second: `Dit betekent meestal dat het model de bereiken van de kanalen niet leest voordat het coördinaten kiest. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Ik ben na {attempts} pogingen om een gate te plaatsen gestopt. Elke poging werd geweigerd omdat de naam of de kanalen niet bij dit panel pasten — bijvoorbeeld een marker die noch de kanalen van de gate, noch de bovenliggende gates dragen — dus geen ervan is gemaakt.",
      second:
        "Controleer of de gevraagde markers bij de kanalen van dit bestand vermeld staan (de weergavenaam van een kanaal stelt u in met Parameternamen bewerken), of teken de gate rechtstreeks in de plot.",
    },
    gateRetryMixed: {
      first:
        "Ik ben na {attempts} pogingen om een gate te plaatsen gestopt. Ze werden om verschillende redenen geweigerd — coördinaten die geen enkel event konden bevatten, of een naam of kanalen die niet bij dit panel pasten — dus geen ervan is gemaakt.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Ik ben na {attempts} pogingen om een gate te plaatsen gestopt. Elke poging werd geweigerd omdat de grenzen door het model waren ingetypt in plaats van door de gatingtools van Morvantix uit dit bestand gemeten, dus geen ervan is gemaakt.",
      second: "Vraag het opnieuw en noem daarbij de populatie, zodat de meettools worden gebruikt, of teken de gate rechtstreeks in de plot.",
    },
    repeatStop: {
      first: "Ik ben gestopt nadat ik {repeats} keer achter elkaar gates voorstelde die al op uw goedkeuring wachtten.",
      second: "Bekijk ze hieronder en vraag me dan om de volgende populatie.",
    },
    missingMarker: {
      first:
        "Dit bestand heeft geen apart kanaal voor {markers}, dus ik kan geen populatie gaten die door {markers} wordt bepaald. Ik ben gestopt in plaats van een ander kanaal daarvoor te gebruiken.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Dit bestand heeft geen aparte kanalen voor {markers}, dus ik kan geen populaties gaten die daardoor worden bepaald. Ik ben gestopt in plaats van andere kanalen daarvoor te gebruiken.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Ik ben gestopt omdat dit gesprek het contextvenster van het lokale model heeft gevuld.",
      second: "Begin een nieuw gesprek om verder te gaan, of vraag om minder populaties tegelijk.",
    },
  },
  {
    own: {
      one: "De {count} actie die ik onderweg heb voorgesteld, blijft onaangetast en wacht nog op uw goedkeuring.",
      other: "De {count} acties die ik onderweg heb voorgesteld, blijven onaangetast en wachten nog op uw goedkeuring.",
    },
    earlier: {
      one: "De {count} actie die eerder in dit gesprek is voorgesteld, blijft onaangetast en wacht nog op uw goedkeuring.",
      other: "De {count} acties die eerder in dit gesprek zijn voorgesteld, blijven onaangetast en wachten nog op uw goedkeuring.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Tutor", tutorTip: "Alleen lezen: legt uit aan de hand van uw data; wijzigt geen gates" },
  header: {
    gatingModel: "Gating\u00ADmodel",
    gatingModelRunning: "Gatingmodel… {seconds} s",
    runGatingModel: "Het gatingmodel van Morvantix uitvoeren",
    runGatingModelEta: "Het gatingmodel van Morvantix uitvoeren — {estimate} op de CPU van deze computer",
    exportConversation: "Gesprek exporteren…",
    clearChat: "Gesprek wissen",
    settings: "AI-instellingen",
    close: "Sluiten",
  },
  estimate: { minutes: "ongeveer {count} minuten", aboutAMinute: "ongeveer een minuut", estimated: "{estimate} (geschat)" },
  gx4: {
    runningTitle: "Gatingmodel van Morvantix — actief",
    planRunningTitle: "Gatingmodel van Morvantix — actief voor dit verzoek",
    elapsed: "{seconds} s verstreken",
    elapsedEta: "{seconds} s verstreken · {estimate} op deze computer",
    elapsedOverran: "{seconds} s verstreken · Duurt langer dan geschat — nog bezig",
    runsLocally: "Draait op de CPU van deze computer — het gatingmodel gebruikt de GPU niet. Geen API-sleutel, geen taalmodel, er wordt niets geüpload.",
    offer: "Ik kan eerst het {model} op dit bestand uitvoeren — het stelt een volledige hiërarchie voor en zegt waar het niet kan helpen.",
    modelName: "gatingmodel van Morvantix",
    takes: "Duurt {estimate} op de CPU van deze computer — het gatingmodel gebruikt de GPU niet. Geen API-sleutel of taalmodel nodig.",
    runIt: "Uitvoeren",
    notNow: "Nu niet",
  },
  empty: {
    tutorTitle: "Flowcytometrie-tutor",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Leer de begrippen van flowcytometrie met uw data uit {file} als voorbeeld.",
    copilotWithFile: "{file} wordt geanalyseerd. Vraag me naar uw data, gatingstrategieën of het oplossen van problemen.",
    tutorNoFile: "Vraag me elk begrip uit de flowcytometrie uit te leggen. Ik leg het stap voor stap uit.",
    copilotNoFile: "Stel vragen over flowcytometrie, krijg hulp bij gatingstrategieën of los problemen in uw analyse op.",
    configure: "Configureer een AI-provider om te beginnen",
    tryAsking: "Vraag bijvoorbeeld:",
  },
  errors: {
    notConfigured: "Geen AI-provider geconfigureerd. Klik op het instellingenpictogram om een provider in te stellen.",
    ollamaMissingUseBuiltin: "Ollama is niet geïnstalleerd. U hebt {model} gedownload voor de ingebouwde engine — dat in plaats daarvan gebruiken?",
    useBuiltinModel: "{model} gebruiken",
    ollamaMissingNoBuiltin:
      "Ollama is niet geïnstalleerd. Download het via {site}, installeer het en probeer het opnieuw — of download een ingebouwd model in AI-instellingen → Lokale LLM (geen extra software nodig).",
    openLocalLlm: "AI-instellingen openen",
    builtinModelApplied: "Nu wordt {model} op de ingebouwde engine gebruikt. Verstuur uw bericht opnieuw.",
    runOnCpu: "Voorlopig op de CPU draaien",
    cpuFallbackAccepted:
      "Het taalmodel draait op de CPU tot de app wordt gesloten — langzamer, en de GPU wordt niet gebruikt. Verstuur uw bericht opnieuw. Herstel de engine in AI-instellingen om de GPU te gebruiken.",
  },
  messages: {
    copy: "Kopiëren",
    assistantMark: "AI",
    thinking: "Denkt na…",
    analyzing: "Analyseert…",
    loadingModel:
      "Het lokale model wordt geladen — tot nu toe {seconds} s. De eerste start na een herstart leest het hele model van schijf, wat op een trage schijf enkele minuten kan duren.",
  },
  input: {
    placeholder: "Stel een vraag over uw flowcytometriedata…",
    placeholderNoProvider: "Configureer eerst een provider in de instellingen",
    send: "Versturen",
    context: "Context: {file}",
    gateCount: { one: "{count} gate", other: "{count} gates" },
  },
  context: {
    title: "Experimentcontext",
    experimentType: "Type experiment",
    sampleType: "Type monster",
    species: "Soort",
    researchQuestion: "Onderzoeksvraag",
    optional: "(optioneel)",
    placeholder: "Wat wilt u te weten komen?",
    select: "-- Kiezen --",
    clearAll: "Alles wissen",
    experimentTypes: {
      immunophenotyping: "Immunofenotypering",
      cellCycle: "Celcyclus",
      apoptosis: "Apoptose",
      proliferation: "Proliferatie",
      ics: "Intracellulaire cytokinekleuring",
      receptorOccupancy: "Receptorbezetting",
      rareEvent: "Detectie van zeldzame events",
      other: "Overig",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Volbloed",
      boneMarrow: "Beenmerg",
      spleen: "Milt",
      lymphNode: "Lymfeklier",
      tumor: "Tumor",
      cellLine: "Cellijn",
      other: "Overig",
    },
    speciesOptions: { human: "Mens", mouse: "Muis", rat: "Rat", nhp: "Niet-menselijke primaat", other: "Overig" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Wat is flowcytometrie en hoe werkt het?",
      scatterVsFluorescence: "Leg het verschil tussen scatter en fluorescentie uit",
      panelDesign: "Hoe ontwerp ik een goed antistofpanel?",
    },
    tutorNoGates: {
      walkThrough: "Loop stap voor stap met me door hoe ik deze data gate",
      parameters: "Welke parameters staan in mijn bestand en wat meten ze?",
      compensation: "Leg uit wat compensatie met mijn data doet",
    },
    tutorWithGates: {
      populations: "Leer me meer over de populaties die ik heb afgebakend",
      percentages: "Waarom zijn de percentages van mijn gates zoals ze zijn?",
      improve: "Hoe kan ik mijn gatingstrategie verbeteren?",
    },
    copilotNoFile: {
      experimentTypes: "Welke soorten flowcytometrie-experimenten kan ik analyseren?",
      getStarted: "Hoe begin ik met Morvantix?",
      compensation: "Leg compensatie in flowcytometrie uit",
    },
    suggestStrategy: "Stel een gatingstrategie voor {file} voor",
    identifyPopulations: "Help me de belangrijkste celpopulaties te herkennen",
    transforms: "Welke transformaties moet ik voor mijn fluorescentiekanalen gebruiken?",
    summarize: "Vat de statistieken van mijn gegate populaties samen",
    expectedRanges: "Liggen de percentages van mijn gates binnen de verwachte waarden?",
    omip: "Welk OMIP-panel past bij mijn markers?",
    showParameters: "Toon de parameters die in {file} beschikbaar zijn",
  },
  toolCard: {
    refused: "geweigerd",
    notRun: "niet uitgevoerd",
    failed: "mislukt",
    args: "Argumenten:",
    result: "Resultaat:",
    tools: {
      list_parameters: "Parameters opsommen",
      get_sample_metadata: "Metadata ophalen",
      get_statistics: "Statistieken ophalen",
      create_gate: "Gate maken",
      evaluate_gate: "Gate evalueren",
      list_gates: "Gates opsommen",
      set_plot_parameters: "Plotassen instellen",
      set_transform: "Transformatie instellen",
      suggest_gating_strategy: "Strategie voorstellen",
      analyze_distributions: "Verdelingen analyseren",
      name_populations: "Populaties benoemen",
      toggle_compensation: "Compensatie aan/uit",
      delete_gate: "Gate verwijderen",
      rename_gate: "Gate hernoemen",
      run_auto_gate: "Automatische gating uitvoeren",
      predict_populations: "Gatingmodel uitvoeren (GX-4)",
      apply_model_gates: "Modelgates toepassen",
      propose_singlet_gate: "Singletgate berekenen",
      propose_scatter_gate: "Scattergate berekenen",
      find_threshold: "Drempel zoeken",
      run_statistical_test: "Statistische toets uitvoeren",
      get_compensation_matrix: "Compensatiematrix ophalen",
      build_figure: "Figuur maken",
      export_figure: "Figuur exporteren",
    },
  },
  actions: {
    movedUnder:
      "“{gate}” is onder “{parent}” geplaatst, de kwaliteitsgate die erna werd voorgesteld, zodat de hiërarchie loopt van scatter → singlets → lineage.",
    unmatchedNumbers:
      "De assistent schreef hier {numbers}, wat Morvantix niet kon koppelen aan een waarde die het zelf heeft berekend. Neem getallen over uit de gatelijst en de statistiekentabel.",
    figureExperimental:
      "Figuren van een lokaal model zijn experimenteel: het kan opties missen waar u om vroeg, zoals de foutbalken of het grafiektype. Controleer de figuur in de Graph Builder voordat u haar gebruikt.",
    proposedSteps: "Voorgestelde stappen — keur elke stap goed of sla hem over:",
    applyAll: "Alles toepassen",
    apply: "Toepassen",
    skip: "Overslaan",
    applied: "✓ toegepast",
    failed: "mislukt",
    skipped: "overgeslagen",
    dataDrivenBadge: "uit de data — voorlopig, controleren",
    lowConfidenceBadge: "lage betrouwbaarheid — controleer in de plot",
    computedBadge: "berekend uit de data",
    setAxes: "Plotassen wijzigen in {x} tegen {y}",
    setTransform: "Transformatie van de {axis}-as instellen op {transform}",
    enableCompensation: "Compensatie inschakelen",
    disableCompensation: "Compensatie uitschakelen",
    toggleCompensation: "Compensatie aan/uit",
    deleteGate: "Gate verwijderen: {id}",
    renameGate: "Gate hernoemen naar: {name}",
    unknown: "Onbekende actie",
    unnamed: "naamloos",
    gateTypes: {
      quadrant: "kwadrant",
      boolean: "booleaans",
      rectangle: "rechthoek",
      polygon: "polygoon",
      ellipse: "ellips",
      range: "bereik",
      gate: "gate",
    },
    createGate: 'Gate "{name}" maken (type: {type})',
    createGateUnder: 'Gate "{name}" maken onder {parent} (type: {type})',
    polygonVertices: { one: "{x} tegen {y}, {count} hoekpunt", other: "{x} tegen {y}, {count} hoekpunten" },
    applyParentFirst: "Pas eerst de bovenliggende gate “{parent}” toe.",
    destructiveDelete:
      'Destructief: verwijdert een gate die niet in dit gesprek door de Copilot is gemaakt ({origin}). Pas deze stap afzonderlijk toe als u dat echt wilt; "{applyAll}" laat hem liggen.',
    superseded: 'Vervangen door een latere stap die dezelfde gate voorstelt — "{applyAll}" slaat deze over.',
    parentNotApplied:
      "Niet gemaakt: de bovenliggende gate “{parent}” is niet toegepast of bestaat niet meer. Een gate wordt nooit ergens anders geplaatst dan onder zijn bovenliggende gate.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Niet gemaakt: het voorstel geeft geen {fields} voor deze gate (type: {type}), en Morvantix raadt die niet. Vraag de Copilot de gate opnieuw te meten.",
    unknownGateType: "Niet gemaakt: “{type}” is geen gatetype dat Morvantix kan maken.",
    unknownAction: "Niet uitgevoerd: “{type}” is geen stap die Morvantix kent.",
    missingStepFields: "Niet uitgevoerd: de stap geeft geen {fields}, dus er is niets gewijzigd.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Door Morvantix gesneden uit de data van dit bestand ({method}, betrouwbaarheid {confidence}), gemeten in {parent}. Voorlopig – controleer het in de plot of aan de hand van een controle.",
    dataDrivenWholeFile: "het hele bestand",
    dataDrivenMethodValley: "dichtheidsdal",
    dataDrivenMethodMixture: "mengsel van twee populaties",
    dataDrivenMethodLowerTail: "onder één piek",
    dataDrivenMethodUpperTail: "boven één piek",
    dataDrivenMethodQuadrants: "kwadranten",
    dataDrivenConfidenceHigh: "hoog",
    dataDrivenConfidenceModerate: "matig",
    dataDrivenConfidenceLow: "laag",
  },
  refused: {
    rebuiltSingle:
      "De app weigerde de eerste coördinaten die voor “{name}” werden voorgesteld; de stap hieronder is daarna opgebouwd. Controleer de coördinaten bij die stap, niet de samenvatting hierboven.",
    rebuiltMultiple: {
      one: "De app weigerde de eerste coördinaten die voor {count} gate ({names}) werden voorgesteld; de stap hieronder is daarna opgebouwd. Controleer de coördinaten bij die stap, niet de samenvatting hierboven.",
      other:
        "De app weigerde de eerste coördinaten die voor {count} gates ({names}) werden voorgesteld; de stappen hieronder zijn daarna opgebouwd. Controleer de coördinaten bij elke stap, niet de samenvatting hierboven.",
    },
    droppedSingle: "De controles van de app weigerden “{name}”, dus deze gate wordt niet aangeboden. De analysestappen hieronder zeggen waarom.",
    droppedMultiple: "De controles van de app weigerden {count} gates, dus die worden niet aangeboden ({names}). De analysestappen hieronder zeggen waarom.",
    unnamed: "een gate",
  },
  export: {
    title: "Gesprek exporteren",
    intro: "Het .zip-bestand bevat:",
    jsonDesc:
      "Elk bericht, elke toolaanroep met zijn argumenten en resultaat, de voorgestelde stappen en wat u ermee deed, de provider en het model, de tijden en het tokengebruik.",
    transcriptDesc: "Hetzelfde gesprek, leesbaar voor mensen.",
    figuresDesc: {
      one: "De {count} figuur die de Copilot in dit gesprek heeft gemaakt.",
      other: "De {count} figuren die de Copilot in dit gesprek heeft gemaakt.",
    },
    never: "Nooit opgenomen: eventdata, API-sleutels of andere inloggegevens.",
    redact: "Bestandsnamen en mappaden vervangen door plaatshouders",
    redactHint: "Zoals {file} en {folder}, overal in de export dezelfde.",
    local: "Er wordt niets geüpload. U kiest zelf waar u het opslaat en aan wie u het stuurt.",
    save: "Opslaan…",
    saved: "Gesprek opgeslagen als {file}.",
    what: "Gespreksexport",
    fileType: "Zip-archief",
  },
  backend,
};
