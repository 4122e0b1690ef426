// Gating: gatetypen, kanaaltoewijzing, de herkomst van een gate, het gatepaneel, de gatehulpmiddelen en automatische gating, Gating-ML, labels en clustering.
export default {
  gateTypes: {
    rectangle: "rechthoek",
    polygon: "polygoon",
    ellipse: "ellips",
    range: "bereik",
    quadrant: "kwadrant",
    boolean: "booleaans",
    label: "label",
  },
  errors: {
    booleanOperandMissing:
      "Een booleaanse gate verwijst naar een gate die niet meer bestaat ({id}) en kan daardoor niet worden geëvalueerd. Bouw de booleaanse gate opnieuw op uit bestaande gates.",
    booleanCycle:
      "Een booleaanse gate hangt via ‘{name}’ van zichzelf af (een van de operanden ligt erin) en kan daardoor niet worden geëvalueerd. Haal die gate uit de booleaanse gate of bouw de booleaanse gate opnieuw op.",
    templateNotJson: "Het bestand is geen gatesjabloon (het is geen geldige JSON).",
    templateNotList: "Het bestand is geen gatesjabloon (een lijst met gates werd verwacht).",
    templateGateMalformed: "Gate {n} in het sjabloon is onvolledig of onjuist opgebouwd.",
  },
  channels: {
    missing:
      "Niet geteld in dit bestand: de gate is getekend op {channel}, en dit bestand heeft geen kanaal met die naam of marker.",
    ambiguousMarker:
      "Niet geteld in dit bestand: de gate is getekend op {channel}. Dit bestand heeft geen kanaal {name}, en {marker} staat op meer dan één kanaal ({channels}), dus welk kanaal de gate bedoelt, is niet eenduidig.",
    conflict:
      "Niet geteld in dit bestand: de gate is getekend op {channel}. Hier draagt {named} een andere marker en staat {marker} op {elsewhere}, dus welk kanaal de gate bedoelt, is niet eenduidig.",
    duplicateName:
      "Niet geteld in dit bestand: de gate is getekend op {channel}, en dit bestand heeft meer dan één kanaal met de naam {name}.",
    legacyMismatch:
      "Niet geteld in dit bestand: de gate is opgeslagen voordat kanaalnamen werden vastgelegd en wordt verondersteld op {channel} te liggen, maar kolom {n} van dit bestand is {actual}. Verplaats de gate of teken hem opnieuw in dit bestand om de kanalen te bevestigen.",
    noColumn: "ontbreekt",
  },
  origin: {
    drawn: "Met de hand getekend",
    drawnQuadrant: "Met de hand getekend (kwadrantgereedschap)",
    gx4: "Gemaakt door GX-4",
    copilot: "Gemaakt door de Copilot",
    copilotNamed: "Gemaakt door de Copilot ({model})",
    imported: "Geïmporteerd",
    importedFormat: "Geïmporteerd ({format})",
    clustering: "Gemaakt door clustering",
    clusteringMethod: "Gemaakt door clustering ({method})",
    copy: "Kopie van {name}",
    unknown: "Herkomst niet vastgelegd (opgeslagen door een eerdere versie)",
  },
  toolbar: {
    navigateTitle: "Navigeren – selecteren, verschuiven en zoomen (cursor)",
    toolTitle: "{label} – {hint}",
    toolAria: "{label}gate – {hint}",
    derivedBlockedReason:
      "Gating op {axes} is nog niet beschikbaar: een embedding beslaat een deelsteekproef van het bestand, dus het percentage zou veel lager zijn dan wat u ziet.",
    derivedOff: "Gating staat uit op {axes} – de embedding beslaat een deelsteekproef.",
    autoTitle: "Automatisch gaten met clustering",
    autoButton: "Auto",
    autoHeading: "Auto-gating",
    clustersK: "Clusters (k)",
    suggested: "voorgesteld: {k}",
    analyzing: "Analyseren…",
    elbow: "Optimale k vinden (elleboogmethode)",
    epsilon: "Epsilon (buurtstraal)",
    minSamples: "Min. aantal punten per cluster",
    noiseHint: "Ruispunten (in geen enkel cluster) worden uitgesloten van gates",
    warningLabel: "Waarschuwing:",
    noiseWarning: "{count} events ({percent}%) als ruis aangemerkt en uitgesloten van gates.",
    components: "Componenten",
    bic: "Optimale k vinden (BIC)",
    bicBest: "k={k}: BIC={bic} (beste)",
    gmmHint: "Past normale verdelingen aan met het EM-algoritme. Het best voor normaal verdeelde populaties.",
    computing: "Berekenen…",
    run: "Auto-gating uitvoeren",
    autoGateFailed: "Auto-gating mislukt: {error}",
    elbowFailed: "Er kon geen aantal clusters worden voorgesteld: {error}",
    bicFailed: "Er kon geen aantal componenten worden voorgesteld: {error}",
    aiTitle: "AI-ondersteunde gating",
    tools: {
      rectangle: "Rechthoek",
      polygon: "Polygoon",
      ellipse: "Ellips",
      quadrant: "Kwadrant",
      range: "Bereik",
    },
    hints: {
      rectangle:
        "één sleepbeweging, parallel aan de assen. Ongeschikt voor een diagonale populatie zoals singlets in FSC-A tegen FSC-H",
      polygon: "volgt een onregelmatige of diagonale populatie – de gebruikelijke keuze voor singlets en lymfocyten",
      ellipse: "compacte, ongeveer ronde populaties",
      quadrant: "vier populaties uit één dradenkruis – +/+, +/-, -/+, -/- op twee markers",
      range: "een bereik op één parameter – voor histogrammen",
    },
    algorithms: {
      label: "Clusteringalgoritme",
      kmeans: "k-means",
      kmeansTitle: "k-means-clustering",
      dbscan: "DBSCAN",
      dbscanTitle: "Dichtheidsgebaseerde clustering (DBSCAN)",
      gmm: "GMM",
      gmmTitle: "Gaussisch mengmodel (GMM)",
    },
  },
  list: {
    collapse: "Samenvouwen",
    expand: "Uitvouwen",
    changeColor: "Klik om de kleur te wijzigen",
    renameHint: "{name} – dubbelklik om de naam te wijzigen",
    dataDrivenBadge: "datagestuurd",
    editedBadge: "door u bewerkt",
    editedFromDataDriven:
      "Door u bewerkt. Oorspronkelijk datagestuurd: door Morvantix gesneden ({method}, betrouwbaarheid {confidence}) in {parent}; die snede beschrijft deze gate niet meer.",
    gx4Tooltip: "Door GX-4 voorgesteld voor {population}, sindsdien niet bewerkt.",
    editedFromGx4: "Door u bewerkt. Oorspronkelijk door GX-4 voorgesteld voor {population}.",
    hideFileStats: "Bestandsstatistieken verbergen",
    showFileStats: "Bestandsstatistieken tonen",
    ofParent: "{percent} van ouder",
    parentSuffix: "o",
    booleanBadge: "booleaans: {operation}",
    hideOnPlots: "Gate in plots verbergen",
    showOnPlots: "Gate in plots tonen",
    renameGate: "Naam van gate wijzigen",
    drillDown: "De gate in gaan",
    aiReview: "AI-beoordeling van de gate",
    duplicateGate: "Gate dupliceren",
    removeGate: "Gate verwijderen",
    percentOfParentTitle: "Percentage van de ouderpopulatie",
    percentOfTotalTitle: "Percentage van alle events in het bestand",
    dismiss: "sluiten",
    noGatesProposals: "Nog geen gates – de stappen hierboven zijn voorstellen totdat u ze accepteert.",
    noGates: "Geen gates gedefinieerd. Teken gates in de plot met de gatehulpmiddelen.",
    dropToRoot: "Hier neerzetten om naar het hoogste niveau te verplaatsen",
    createBoolean: "Booleaanse gate maken",
    operation: "Bewerking:",
    selectToNegate: "Selecteer 1 gate om te negeren:",
    selectToCombine: "Selecteer 2 of meer gates om te combineren:",
    createOperationGate: "{operation}-gate maken",
    clearAll: "Alle gates wissen",
    exportGates: "Gates exporteren",
    importGates: "Gates importeren",
    importGatesTitle: "Een Morvantix-gatesjabloon (.mgt) inlezen",
    exportGatingMl: "Gating-ML exporteren",
    exportGatingMlTitle:
      "De gateboom wegschrijven als ISAC Gating-ML 2.0, leesbaar voor FlowKit, Cytobank en FCS Express",
    importGatingMl: "Gating-ML importeren",
    importGatingMlTitle: "Gates inlezen uit een ISAC Gating-ML 2.0-bestand; kanalen worden op naam gekoppeld",
    importLabels: "Labels importeren",
    importLabelsTitle: "Labels per cel uit FlowSOM, Phenograph of uw eigen script omzetten in populaties",
    cluster: "Clusteren…",
    clusterTitle: "Cellen groeperen op hun volledige markerprofiel en van elke groep een populatie maken",
    templateFilter: "Gatesjabloon",
    templateExport: "Export van gatesjabloon",
    templateImport: "Import van gatesjabloon",
    gatingMlWrote: { one: "{count} gate weggeschreven.", other: "{count} gates weggeschreven." },
    gatingMlWroteOmitted: {
      one: "{count} gate weggeschreven. Niet uit te drukken in Gating-ML: {omitted}",
      other: "{count} gates weggeschreven. Niet uit te drukken in Gating-ML: {omitted}",
    },
    gatingMlImported: { one: "{count} gate geïmporteerd.", other: "{count} gates geïmporteerd." },
    gatingMlImportedSkipped: {
      one: "{imported} van {count} gate geïmporteerd. Overgeslagen: {skipped}",
      other: "{imported} van {count} gates geïmporteerd. Overgeslagen: {skipped}",
    },
  },
  gatingMl: {
    matrixMismatch:
      "Niet geëxporteerd: de compensatiematrix van dit bestand noemt kanalen die het bestand niet heeft, dus de gecompenseerde waarden, en daarmee de ruimte waarin de gates liggen, zijn niet gedefinieerd. Corrigeer de matrix of zet de compensatie uit en exporteer opnieuw.",
    switchTitle: "Gating-ML-compensatie",
    switchOk: "Overschakelen en importeren",
    switchMessage:
      "Deze gates zijn getekend met {target}. Dit bestand wordt nu geteld met {current}. Een gate die met een andere compensatie wordt geteld dan waarmee hij is getekend, telt een andere populatie. Dit bestand overschakelen op {target} en de gates importeren?",
    space: {
      uncompensated: "ongecompenseerde waarden",
      acquisition: "de eigen acquisitiecompensatie van het bestand",
      matrix: "de spillovermatrix {id} uit het Gating-ML-bestand",
      edited: "een andere compensatiematrix dan de eigen",
    },
    cancelled:
      "Er is niets geïmporteerd. De gates zijn getekend met {space}, en dit bestand behoudt zijn huidige compensatie.",
    switchFailed: "Er is niets geïmporteerd: {space} kon niet op dit bestand worden toegepast.",
    switched: "Dit bestand wordt nu geteld met {space}, de compensatie waarmee de gates zijn getekend.",
    markerBindings: "Gekoppeld op marker ($PnS), omdat geen kanaalnaam ($PnN) overeenkwam: {bindings}",
    markerBinding: "{marker} → {channel} ({gate})",
    skippedGate: "{name}: {reason}",
    skip: {
      unknownChannel: "dit bestand heeft geen kanaal met de naam {channel}",
      ambiguousMarker: "geen kanaal heet {channel}, en meer dan één kanaal heeft het als marker ($PnS): {channels}",
      transformed:
        "de coördinaten liggen op een getransformeerde schaal die nog niet naar kanaalwaarden kan worden omgerekend; ongewijzigd geïmporteerd zou de gate op de verkeerde plek liggen",
      notAChannel:
        "een dimensie noemt geen FCS-kanaal (afgeleide dimensies zoals verhoudingen worden niet ondersteund)",
      dimensionCount: "het heeft een aantal dimensies dat dit gatetype hier niet ondersteunt ({dimensions})",
      malformedGeometry: "de vorm is onvolledig of ongeldig",
      boolean: "booleaanse gates verwijzen via een id naar andere gates, wat deze import nog niet oplost",
      quadrant:
        "een kwadrantgate uit Gating-ML (vier kwadranten rond één scheiding) komt hier niet overeen met één gate",
      unknownMatrix:
        "de compensatie verwijst naar een spillovermatrix, {matrix}, die het Gating-ML-bestand niet definieert",
      matrixNotApplicable:
        "het is getekend met de spillovermatrix {matrix}, die hier niet kan worden toegepast: die is niet vierkant (zoals bij spectrale unmixing), onvolledig of niet inverteerbaar",
      matrixChannelMissing:
        "het is getekend met de spillovermatrix {matrix}, die het kanaal {channel} gebruikt, en dit bestand heeft dat kanaal niet",
      acquisitionUnusable:
        "het is getekend op waarden die zijn gecompenseerd met de eigen acquisitiematrix van dit bestand, en die is niet inverteerbaar",
      mixedCompensation:
        "de dimensies geven verschillende compensaties op, dus geen enkele compensatie kan het tellen zoals het is getekend",
      otherSpace:
        "het is getekend met {declared}, maar deze gates worden geteld met {chosen}; een bestand wordt met één compensatie tegelijk geteld",
      parentSkipped: "de oudergate, {parent}, is niet geïmporteerd",
      parentMissing: "de oudergate, {parent}, staat niet in het Gating-ML-bestand",
      parentCycle: "de oudergates vormen een lus",
    },
  },
  labels: {
    title: "Populaties importeren uit labels",
    intro:
      "Kies een tekstbestand met één label per event, in de volgorde van de events van dit FCS-bestand – bijvoorbeeld clusternamen uit FlowSOM, Phenograph of een script. Elk afzonderlijk label wordt een populatie.",
    fileFilter: "Labels",
    chooseFile: "Bestand kiezen…",
    hasHeader: "Eerste rij bevat de kolomnamen",
    rows: { one: "{rows} rij · gescheiden door {delimiter}", other: "{rows} rijen · gescheiden door {delimiter}" },
    mismatch:
      "Dit bestand heeft {rows} rijen, maar het FCS-bestand heeft {events} events. Labels worden op positie aan events gekoppeld, dus dit zijn geen labels voor dit bestand.",
    offByOne: "Het verschil is precies één rij – probeer de kopregelinstelling hierboven.",
    whichColumn: "Welke kolom bevat de labels?",
    distinct: "· {distinct} verschillend in de eerste {n}",
    columnHint:
      "Een labelkolom herhaalt zich – weinig verschillende waarden over veel rijen. Eén eigen waarde per rij is een event-id.",
  },
  cluster: {
    title: "Clusteren in populaties",
    markersOnly: "Alleen markers",
    parameters: "Parameters ({selected} van {total})",
    method: "Methode",
    kmeans: "k-means",
    gaussianMixture: "Gaussisch mengsel",
    clusters: "Clusters",
    seed: "Seed",
    intro:
      "Groepeert cellen in één keer op hun volledige markerprofiel, in plaats van op een regio van twee kanalen. Elke groep wordt een populatie die u kunt tellen, nesten en combineren zoals elke andere.",
    standardised:
      "De parameters worden vóór het clusteren gestandaardiseerd, zodat een helder kanaal niet alleen door zijn schaal domineert.",
    deterministic: "Dezelfde seed en instellingen geven altijd dezelfde populaties.",
    gmmSlow:
      "Een Gaussisch mengsel kan overweg met langgerekte clusters, maar is veel trager – ongeveer 20 seconden bij 100.000 events waar k-means minder dan een seconde nodig heeft.",
    everyEvent:
      "Elk van de {total} events wordt toegewezen, dus de percentages gelden voor het hele bestand. De methode wordt voor de snelheid op een steekproef ervan aangepast.",
    clustering: "Clusteren…",
  },
  createPopulations: "Populaties maken",
};
