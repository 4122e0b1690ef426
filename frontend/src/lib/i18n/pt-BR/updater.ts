// O ciclo de atualização: status do download, os diálogos de atualização e as configurações de atualização.
export default {
  downloading: {
    title: "Baixando {version}",
    progressUnknown: "Baixando… — você pode continuar trabalhando.",
    progress: "{percent}% — você pode continuar trabalhando.",
  },
  upToDate: {
    title: "Você está com a versão mais recente",
    body: "Não há versão mais nova disponível.",
  },
  failed: {
    check: "Não foi possível verificar se há atualizações",
    download: "Não foi possível baixar a atualização",
    install: "Não foi possível instalar a atualização",
    noSourceHint:
      "Esta compilação não tem nenhuma origem de atualizações configurada, então não pode procurá-las. As versões mais novas vêm de onde esta foi instalada.",
    serverHint: "O servidor de atualizações foi alcançado, mas a resposta dele não pôde ser usada. Tente de novo mais tarde.",
    offlineHint: "Isso é esperado em uma máquina sem acesso à internet.",
    installHint: "Nada foi alterado. Você pode tentar de novo em Verificar atualizações.",
  },
  installing: {
    title: "Instalando {version}",
    body: "O Morvantix FCS será fechado e reiniciado quando o instalador terminar.",
  },
  ready: {
    title: "A versão {version} está pronta para instalar",
    body: "Ela foi baixada e verificada; nada foi instalado ainda. Instalar fecha o Morvantix FCS e o reinicia — você será solicitado a salvar o trabalho não salvo antes.",
  },
  available: {
    title: "A versão {version} está disponível",
    body: "A atualização é assinada pela Morvantix e verificada antes de ser instalada. Ela é baixada em segundo plano; você escolhe quando instalar.",
  },
  actions: {
    close: "Fechar",
    later: "Mais tarde",
    installAndRestart: "Instalar e reiniciar",
    notNow: "Agora não",
    download: "Baixar",
  },
  settings: {
    title: "Atualizações",
    autoCheck: "Verificar atualizações automaticamente ao iniciar",
    note: "As atualizações nunca são instaladas sem perguntar, e nunca aplicadas sem uma reinicialização que você escolher.",
    checkNow: "Verificar atualizações",
    checking: "Verificando…",
  },
};
