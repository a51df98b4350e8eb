// Owned by Velmora. Delivers one-time codes by mail or SMS, or prints them in the console when
// neither is set up in api/.env. (A placeholder that always prints.)

export async function sendCode(to, code) {
  console.log(`One-time code for ${to}: ${code}`);
}
