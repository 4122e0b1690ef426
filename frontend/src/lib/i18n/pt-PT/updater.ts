// O ciclo de atualização: estado da transferência, caixas de diálogo de atualização e definições.
export default {
  downloading: {
    title: "A transferir {version}",
    progressUnknown: "A transferir… Pode continuar a trabalhar.",
    progress: "{percent}%: pode continuar a trabalhar.",
  },
  upToDate: { title: "Tem a versão mais recente", body: "Não há nenhuma versão mais recente disponível." },
  failed: {
    check: "Não foi possível procurar atualizações",
    download: "Não foi possível transferir a atualização",
    install: "Não foi possível instalar a atualização",
    noSourceHint:
      "Esta compilação não tem nenhuma origem de atualizações configurada, por isso não as pode procurar. As versões mais recentes obtêm-se onde esta foi instalada.",
    serverHint: "O servidor de atualizações foi contactado, mas a resposta não pôde ser usada. Tente novamente mais tarde.",
    offlineHint: "É o esperado num computador sem acesso à Internet.",
    installHint: "Nada foi alterado. Pode tentar novamente a partir de Procurar atualizações.",
  },
  installing: { title: "A instalar {version}", body: "O Morvantix FCS será fechado e reiniciado quando o instalador terminar." },
  ready: {
    title: "A versão {version} está pronta a instalar",
    body: "Foi transferida e verificada; ainda nada foi instalado. A instalação fecha o Morvantix FCS e reinicia-o; antes disso, ser-lhe-á pedido que guarde o trabalho por guardar.",
  },
  available: {
    title: "Está disponível a versão {version}",
    body: "A atualização é assinada pela Morvantix e verificada antes de ser instalada. É transferida em segundo plano; é o utilizador que decide quando a instalar.",
  },
  actions: { close: "Fechar", later: "Mais tarde", installAndRestart: "Instalar e reiniciar", notNow: "Agora não", download: "Transferir" },
  settings: {
    title: "Atualizações",
    autoCheck: "Procurar atualizações automaticamente ao iniciar",
    note: "As atualizações nunca são instaladas sem perguntar, nem aplicadas sem um reinício escolhido por si.",
    checkNow: "Procurar atualizações",
    checking: "A procurar…",
  },
};
